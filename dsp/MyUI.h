#pragma once
// Collects a block's control and meter announcements into index-addressed lists: the parameter
// registry. Labels, initial values and steps are ignored; the order of the calls is the index.

#include "UI.h"

#include <vector>

namespace dovrik_compressor
{

class MyUI final : public UI
{
public:
    MyUI() = default;
    ~MyUI() override = default;

    void openGroup1(const char* label) override;
    void openGroup2(const char* label) override;
    void openGroup3(const char* label) override;
    void closeGroup() override;

    void addControl1(const char* label, float* value) override;
    void addControl2(const char* label, float* value) override;
    void addSlider1(const char* label, float* value, float initial, float minimum, float maximum,
                    float step) override;
    void addSlider2(const char* label, float* value, float initial, float minimum, float maximum,
                    float step) override;
    void addSlider3(const char* label, float* value, float initial, float minimum, float maximum,
                    float step) override;

    // Both write the midpoint of the range into the meter before appending it.
    void addMeter1(const char* label, float* value, float minimum, float maximum) override;
    void addMeter2(const char* label, float* value, float minimum, float maximum) override;

    // The open group's label, or null; nothing reads it.
    const char* groupLabel = nullptr;
    // Filled once while the owner is constructed, read-only afterwards (any thread).
    std::vector<float*> controls;
    std::vector<float*> meters;

private:
    void addMeter(float* value, float minimum, float maximum);
};

} // namespace dovrik_compressor
