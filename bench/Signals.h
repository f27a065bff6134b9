#pragma once
// The test signals every benchmark uses, so that all figures, ours and the peers', are measured on
// the same audio.

#include <vector>

namespace dovrik_bench
{

inline constexpr double sampleRate = 48000.0;
// Long enough to vary, short enough (128 KiB for two channels) to stay in the cache.
inline constexpr int signalFrames = 16384;

struct StereoSignal
{
    std::vector<float> left;
    std::vector<float> right;
};

// A 440 Hz tone of amplitude 0.5 with some noise, different on each channel: about 0 dB on the
// compressor's detector, 20 dB above the default threshold, so the default controls compress by
// about 10 dB.
const StereoSignal& loudSignal();

// signalFrames zeros per channel.
const StereoSignal& silentSignal();

} // namespace dovrik_bench
