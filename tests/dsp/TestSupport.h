#pragma once
// Small helpers shared by the compressor tests: channel buffers, compute calls on them, and
// bit-level comparison of floats.

#include "CompressorWrapper.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace dovrik_test
{

using Channels = std::vector<std::vector<float>>;

inline std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

inline Channels constantSignal(int channels, std::size_t length, float value)
{
    return Channels(static_cast<std::size_t>(channels), std::vector<float>(length, value));
}

template <int N> std::array<const float*, N> readPointers(const Channels& channels, std::size_t offset = 0)
{
    std::array<const float*, N> p{};
    for (std::size_t c = 0; c < N; ++c)
        p[c] = channels[c].data() + offset;
    return p;
}

template <int N> std::array<float*, N> writePointers(Channels& channels, std::size_t offset = 0)
{
    std::array<float*, N> p{};
    for (std::size_t c = 0; c < N; ++c)
        p[c] = channels[c].data() + offset;
    return p;
}

// One compute call over the whole of in, into separate buffers.
template <int N>
Channels process(dovrik_compressor::FixedChannelCompressor<N>& compressor, const Channels& in)
{
    Channels out(N, std::vector<float>(in[0].size()));
    const auto input = readPointers<N>(in);
    const auto output = writePointers<N>(out);
    compressor.compute(static_cast<int>(in[0].size()), input.data(), output.data());
    return out;
}

// Runs length samples of a constant input through the compressor in calls of at most 1024 and
// returns the outputs of the last call.
template <int N>
Channels processConstant(dovrik_compressor::FixedChannelCompressor<N>& compressor, std::size_t length,
                         float value)
{
    Channels out;
    for (std::size_t done = 0; done < length;)
    {
        const std::size_t n = std::min<std::size_t>(1024, length - done);
        out = process(compressor, constantSignal(N, n, value));
        done += n;
    }
    return out;
}

} // namespace dovrik_test
