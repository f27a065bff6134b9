// Sample-rate conversion of the plug-in's output to the rate --rate asks for, through libsoxr at
// high quality (20-bit precision; 28-bit for 24-bit and float output, where highPrecision is set),
// streamed block by block. libsoxr removes its own filter delay, so
// the output starts with the input's first sample and ends with its last.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

struct soxr;

namespace dovrik::render
{
class Resampler
{
public:
    // Throws FileError when libsoxr refuses the rates or the channel count.
    Resampler(double inputRate, double outputRate, int channels, bool highPrecision);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // The converted frames of these interleaved input frames go to sink, in one or more pieces.
    using Sink = std::function<void(const float* interleaved, std::size_t frames)>;
    void process(const float* interleaved, std::size_t frames, const Sink& sink);
    // The input has ended: what libsoxr still holds goes to sink.
    void flush(const Sink& sink);

private:
    soxr* state = nullptr;
    int channels;
    std::vector<float> buffer;
};
} // namespace dovrik::render
