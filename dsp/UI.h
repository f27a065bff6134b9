#pragma once
// The control-description interface through which a block announces its controls and meters.
// A value address points at a 32-bit float field inside the block.

namespace dovrik_compressor
{

class UI
{
public:
    virtual ~UI() = default;

    virtual void openGroup1(const char* label) = 0;
    virtual void openGroup2(const char* label) = 0;
    virtual void openGroup3(const char* label) = 0;
    virtual void closeGroup() = 0;

    virtual void addControl1(const char* label, float* value) = 0;
    virtual void addControl2(const char* label, float* value) = 0;
    virtual void addSlider1(const char* label, float* value, float initial, float minimum, float maximum,
                            float step) = 0;
    virtual void addSlider2(const char* label, float* value, float initial, float minimum, float maximum,
                            float step) = 0;
    virtual void addSlider3(const char* label, float* value, float initial, float minimum, float maximum,
                            float step) = 0;

    virtual void addMeter1(const char* label, float* value, float minimum, float maximum) = 0;
    virtual void addMeter2(const char* label, float* value, float minimum, float maximum) = 0;

    virtual void annotate(float* /*value*/, const char* /*key*/, const char* /*text*/) {}
};

} // namespace dovrik_compressor
