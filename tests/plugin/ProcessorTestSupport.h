// Helpers shared by the processor tests: a deterministic test signal, host blocks that refer to
// test buffers, a reference compressor that runs beside the processor, and the ramp gains worked
// out apart from the code under test (RampGains.h).
#pragma once

#include "Identity.h"
#include "PluginProcessor.h"
#include "RampGains.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace dovrik_test
{
// One run per channel. Host buffers in the tests always have two channels, so a mono processor
// can be shown to leave channel 1 alone.
using Channels = std::vector<std::vector<float>>;

inline std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// Two channels of a tone whose level swings between about -30 and 0 dBFS, plus a little noise from
// a fixed generator: loud enough that the default threshold of -20 dB compresses it, and different
// in each channel.
Channels testSignal(int length, std::uint32_t seed = 1);

// Processes samples [start, start + n) of both channels as one host block, in place.
void processHostBlock(DovrikCompressorAudioProcessor& processor, Channels& channels, int start, int n);

// What compute writes for samples [start, start + n) of the first numChannels runs of in, into
// new runs, on a compressor that is not the processor's.
Channels computeInto(dovrik_compressor::Compressor_wrapper& compressor, int numChannels, const Channels& in,
                     int start, int n);

// Sets the processor's compressor controls through the host to a mix that differs from the
// defaults in every control, with a make-up gain that makes the processed signal clearly louder
// than the dry one.
void setNonDefaultControls(DovrikCompressorAudioProcessor& processor);

// A compressor at the given rate holding the processor's current control values, as a fresh start
// of the processor's compressor would be.
std::unique_ptr<dovrik_compressor::Compressor_wrapper>
freshCompressorLike(const DovrikCompressorAudioProcessor& processor, float rate);
} // namespace dovrik_test
