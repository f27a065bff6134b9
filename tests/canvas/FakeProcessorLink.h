// A stand-in for the processor as the curve view sees it: controls and meters that a test sets
// directly, and a record of what the view writes.
#pragma once

#include "ParameterTable.h"
#include "ProcessorLink.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace canvas_test
{
struct FakeProcessorLink final : dovrik::ProcessorLink
{
    float getControl(int index) const override { return controls.at(static_cast<std::size_t>(index)); }
    float getMeter(int index) const override { return meters.at(static_cast<std::size_t>(index)); }
    void setNativeValue(int index, float nativeValue) override
    {
        controls.at(static_cast<std::size_t>(index)) = nativeValue;
        ++writes;
    }
    void beginGesture(int) override { ++gestures; }
    void endGesture(int) override { ++gestures; }
    void attachChangeFlag(std::atomic<std::int32_t>* f) override { flag = f; }
    void detachChangeFlag() override { flag = nullptr; }

    // Ratio, threshold, attack, release, make-up gain, as the compressor starts.
    std::array<float, dovrik::numControls> controls{2.0f, -20.0f, 50.148f, 100.237f, 0.0f};
    // Detector level and gain change in dB, as before any audio.
    std::array<float, 2> meters{-20.0f, -20.0f};
    std::atomic<std::int32_t>* flag = nullptr;
    int writes = 0;
    int gestures = 0;
};
} // namespace canvas_test
