#include "Loudness.h"

#include "Levels.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dovrik::render
{
namespace
{
// Below the absolute gate of -70 LUFS libebur128 answers -HUGE_VAL; readers get "no figure".
std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Buffers between the render and the measuring thread; each holds what one add() gave.
constexpr std::size_t bufferCount = 8;
} // namespace

struct LoudnessMeter::State
{
    ebur128_state* measurement = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<float>> full;  // guarded by lock: waiting to be measured
    std::vector<std::vector<float>> free; // guarded by lock: ready for add()
    bool finishing = false;               // guarded by lock
    std::thread worker;

    void run(unsigned channelCount)
    {
        std::unique_lock<std::mutex> held(lock);
        for (;;)
        {
            changed.wait(held, [&] { return !full.empty() || finishing; });
            if (full.empty())
                return;
            std::vector<float> samples = std::move(full.front());
            full.pop_front();
            held.unlock();
            ebur128_add_frames_float(measurement, samples.data(), samples.size() / channelCount);
            held.lock();
            free.push_back(std::move(samples));
            changed.notify_all();
        }
    }

    ~State()
    {
        if (worker.joinable())
        {
            {
                const std::lock_guard<std::mutex> held(lock);
                finishing = true;
            }
            changed.notify_all();
            worker.join();
        }
        ebur128_destroy(&measurement);
    }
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
    state->free.resize(bufferCount);
    state->worker = std::thread([this] { state->run(static_cast<unsigned>(channels)); });
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* interleaved, std::size_t frames)
{
    if (frames == 0)
        return;
    std::unique_lock<std::mutex> held(state->lock);
    state->changed.wait(held, [&] { return !state->free.empty(); });
    std::vector<float> samples = std::move(state->free.back());
    state->free.pop_back();
    held.unlock();
    samples.assign(interleaved, interleaved + frames * static_cast<std::size_t>(channels));
    held.lock();
    state->full.push_back(std::move(samples));
    state->changed.notify_all();
}

LoudnessFigures LoudnessMeter::figures()
{
    {
        std::unique_lock<std::mutex> held(state->lock);
        state->changed.wait(held, [&] { return state->full.empty() && state->free.size() == bufferCount; });
    }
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
