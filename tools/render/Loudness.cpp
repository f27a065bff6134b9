#include "Loudness.h"

#include "Levels.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace dovrik::render
{
namespace
{
// Below the absolute gate of -70 LUFS libebur128 answers -HUGE_VAL; readers get "no figure".
std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
} // namespace

struct LoudnessMeter::State
{
    ebur128_state* measurement = nullptr;
    ~State() { ebur128_destroy(&measurement); }
};

LoudnessMeter::LoudnessMeter(int channelCount, int sampleRate) : channels(channelCount)
{
    state = std::make_unique<State>();
    state->measurement =
        ebur128_init(static_cast<unsigned>(channelCount), static_cast<unsigned long>(sampleRate),
                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
    if (state->measurement == nullptr)
        throw std::runtime_error("cannot measure loudness of " + std::to_string(channelCount) +
                                 " channels at " + std::to_string(sampleRate) + " Hz");
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* interleaved, std::size_t frames)
{
    if (frames > 0)
        ebur128_add_frames_float(state->measurement, interleaved, frames);
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures figures;
    double value = 0.0;
    if (ebur128_loudness_global(state->measurement, &value) == EBUR128_SUCCESS)
        figures.integratedLufs = finite(value);
    if (ebur128_loudness_range(state->measurement, &value) == EBUR128_SUCCESS && figures.integratedLufs)
        figures.rangeLu = finite(value);
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
        if (ebur128_true_peak(state->measurement, static_cast<unsigned>(c), &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    figures.truePeakDbtp = decibels(peak);
    return figures;
}
} // namespace dovrik::render
