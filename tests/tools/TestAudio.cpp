#include "TestAudio.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace render_test
{
std::vector<float> testSignal(std::size_t frames, int channels, int sampleRate, std::uint32_t seed)
{
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double level = 0.01 + 0.7 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 2.0 * t));
        for (int c = 0; c < channels; ++c)
        {
            state = state * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.01;
            const double tone = std::sin(2.0 * std::numbers::pi * (330.0 + 110.0 * c) * t);
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(level * tone + noise);
        }
    }
    return samples;
}

void writeAudio(const std::string& path, int format, int sampleRate, int channels,
                const std::vector<float>& samples)
{
    SF_INFO info{};
    info.format = format;
    info.samplerate = sampleRate;
    info.channels = channels;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write test file " + path + ": " + sf_strerror(nullptr));
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const bool complete = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    if (!complete)
        throw std::runtime_error("cannot write test file " + path);
}

Audio readAudio(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    Audio audio{info.format, info.samplerate, info.channels, {}};
    audio.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    audio.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
    return audio;
}
} // namespace render_test
