#pragma once
// A second, deliberately plain model of the compressor for the tests: one sample at a time,
// each step written out as the algorithm states it, with no chunking and no shared code.

#include <array>
#include <cstdint>
#include <vector>

namespace dovrik_test
{

struct ReferenceCompressor
{
    using Memory = std::array<float, 4>;

    ReferenceCompressor(int channels, std::int32_t rate);

    // Rate constants and memories as after a reset; controls and meters are left alone.
    void restart(std::int32_t rate);
    // With a key (channels runs), the level of each sample is the key's, and +0 where that is not
    // finite.
    void process(int count, const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
                 const std::vector<std::vector<float>>* key = nullptr);

    int channels;
    float invRate = 0.0f;
    float twiceInvRate = 0.0f;

    float ratio = 2.0f;
    float threshold = -20.0f;
    float attack = 50.148f;
    float release = 100.237f;
    float outputGain = 0.0f;

    Memory envelope{};
    Memory attackSmoothed{};
    Memory gainSmoothed{};
    Memory makeup{};

    float levelMeter = -20.0f;
    float gainMeter = -20.0f;
};

} // namespace dovrik_test
