// Audio files for the renderer's tests, written and read with libsndfile directly so the checks do
// not lean on the renderer's own file code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render_test
{
struct Audio
{
    int format = 0; // libsndfile major type | subtype
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved

    std::size_t frames() const
    {
        return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels);
    }
};

// A tone per channel whose level swings between about -40 and -3 dBFS twice a second, with a little
// noise from a fixed generator: it crosses any threshold the tests use, and the channels differ.
std::vector<float> testSignal(std::size_t frames, int channels, int sampleRate, std::uint32_t seed = 1);

void writeAudio(const std::string& path, int format, int sampleRate, int channels,
                const std::vector<float>& samples);
Audio readAudio(const std::string& path);
} // namespace render_test
