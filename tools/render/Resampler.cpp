/*
 * Runs one libsoxr stream over interleaved float audio: the constructor opens it, process pushes
 * blocks in and hands on whatever comes back, and flush drains the tail after the last block. Both
 * give the sink the same member buffer, so a piece holds good only until the sink returns. Errors
 * from libsoxr surface as FileError.
 */
#include "Resampler.h"

#include "AudioFile.h"

#include <soxr.h>

#include <cmath>
#include <string>

namespace dovrik::render
{
namespace
{
// Output frames taken from libsoxr per call.
constexpr std::size_t pieceFrames = 4096;
} // namespace

Resampler::Resampler(double inputRate, double outputRate, int channelCount, bool highPrecision)
    : channels(channelCount), buffer(pieceFrames * static_cast<std::size_t>(channelCount))
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(highPrecision ? SOXR_VHQ : SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    state =
        soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
    if (error != nullptr || state == nullptr)
        throw FileError("cannot resample from " + std::to_string(std::lround(inputRate)) + " to " +
                        std::to_string(std::lround(outputRate)) +
                        " Hz: " + (error != nullptr ? error : "libsoxr refused"));
}

Resampler::~Resampler()
{
    soxr_delete(state);
}

void Resampler::process(const float* interleaved, std::size_t frames, const Sink& sink)
{
    std::size_t taken = 0;
    // One call may take only part of the input or fill the buffer early, so the loop moves on by
    // what was used. With 0 frames libsoxr is not called at all.
    while (taken < frames)
    {
        std::size_t used = 0;
        std::size_t made = 0;
        if (const soxr_error_t error =
                soxr_process(state, interleaved + taken * static_cast<std::size_t>(channels), frames - taken,
                             &used, buffer.data(), pieceFrames, &made))
            throw FileError(std::string("cannot resample: ") + error);
        taken += used;
        if (made > 0)
            sink(buffer.data(), made);
        // Nothing taken and nothing made: another round could repeat without end.
        if (used == 0 && made == 0)
            break;
    }
}

void Resampler::flush(const Sink& sink)
{
    for (;;)
    {
        std::size_t made = 0;
        // A null input tells libsoxr that the input has ended; it then gives up to 4096 frames a
        // call until none are left.
        if (const soxr_error_t error =
                soxr_process(state, nullptr, 0, nullptr, buffer.data(), pieceFrames, &made))
            throw FileError(std::string("cannot resample: ") + error);
        if (made == 0)
            return;
        sink(buffer.data(), made);
    }
}
} // namespace dovrik::render
