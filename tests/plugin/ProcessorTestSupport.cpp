#include "ProcessorTestSupport.h"

#include <cmath>
#include <numbers>

namespace dovrik_test
{
Channels testSignal(int length, std::uint32_t seed)
{
    Channels channels(2, std::vector<float>(static_cast<std::size_t>(length)));
    std::uint32_t state = seed;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 48000.0;
        // 0.03 .. 1 in amplitude, about -30 .. 0 dBFS, moving at 3 Hz.
        const double level = 0.03 + 0.97 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 3.0 * t));
        for (std::size_t c = 0; c < 2; ++c)
        {
            state = state * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.02;
            const double tone =
                std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * static_cast<double>(c)) * t);
            channels[c][static_cast<std::size_t>(i)] = static_cast<float>(level * tone + noise);
        }
    }
    return channels;
}

void processHostBlock(DovrikCompressorAudioProcessor& processor, Channels& channels, int start, int n)
{
    float* runs[2] = {channels[0].data() + start, channels[1].data() + start};
    juce::AudioBuffer<float> buffer(runs, 2, n);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

Channels computeInto(dovrik_compressor::Compressor_wrapper& compressor, int numChannels, const Channels& in,
                     int start, int n)
{
    Channels out(static_cast<std::size_t>(numChannels), std::vector<float>(static_cast<std::size_t>(n)));
    const float* inputs[2] = {in[0].data() + start, in[1].data() + start};
    float* outputs[2] = {out[0].data(), numChannels > 1 ? out[1].data() : nullptr};
    compressor.compute(n, inputs, outputs);
    return out;
}

void setNonDefaultControls(DovrikCompressorAudioProcessor& processor)
{
    processor.setHostValue(dovrik::ratioIndex, 0.9f);      // about 8.5:1
    processor.setHostValue(dovrik::thresholdIndex, 0.3f);  // -16 dB
    processor.setHostValue(dovrik::attackIndex, 0.15f);    // about 27 ms
    processor.setHostValue(dovrik::releaseIndex, 0.3f);    // about 64 ms
    processor.setHostValue(dovrik::makeupGainIndex, 0.6f); // +16 dB
}

std::unique_ptr<dovrik_compressor::Compressor_wrapper>
freshCompressorLike(const DovrikCompressorAudioProcessor& processor, float rate)
{
    auto compressor =
        std::make_unique<dovrik_compressor::Compressor_wrapper>(rate, processor.identity.numChannels);
    for (int i = 0; i < dovrik::numControls; ++i)
        compressor->setControlDirect(i, processor.getControl(i));
    return compressor;
}
} // namespace dovrik_test
