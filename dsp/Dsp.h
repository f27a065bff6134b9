#pragma once
// The abstract processing block: a fixed number of channels in and out, a description of its
// controls and meters, and sample processing.

#include <cstdint>

namespace dovrik_compressor
{

class UI;

class dsp
{
public:
    virtual ~dsp() = default;

    virtual int numInputs() const noexcept = 0;
    virtual int numOutputs() const noexcept = 0;

    // Announces every control and meter, in registry order.
    virtual void describeControls(UI& ui) = 0;

    virtual void init(std::int32_t sampleRate) noexcept = 0;
    virtual void resetInstance(std::int32_t sampleRate) noexcept = 0;

    // Audio thread. inputs and outputs hold one buffer per channel, each of at least count
    // samples; an output buffer may be its own channel's input buffer.
    virtual void compute(int count, const float* const* inputs, float* const* outputs) noexcept = 0;
};

} // namespace dovrik_compressor
