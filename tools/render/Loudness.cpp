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

// Buffers between the render and the measuring thread. Each collects this many samples (16384
// stereo frames) from several add() calls before it is handed over, so that the threads meet a few
// times a second rather than at every block.
constexpr std::size_t bufferCount = 8;
constexpr std::size_t samplesPerBuffer = 32768;
} // namespace

struct LoudnessMeter::State
{
    ebur128_state* measurement = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<float>> full;  // guarded by lock: waiting to be measured
    std::vector<std::vector<float>> free; // guarded by lock: ready for add()
    std::vector<float> filling;           // render thread only: being filled by add()
    bool hasFilling = false;              // render thread only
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
        // libebur128's destroy reads through the state it is given, even a null one.
        if (measurement != nullptr)
            ebur128_destroy(&measurement);
    }
};

LoudnessMeter::LoudnessMeter(int channelCount, int sampleRate, bool truePeak)
    : channels(channelCount), measuresTruePeak(truePeak)
{
    state = std::make_unique<State>();
    const int mode =
        EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0);
    if (channelCount > 0 && sampleRate > 0)
        state->measurement =
            ebur128_init(static_cast<unsigned>(channelCount), static_cast<unsigned long>(sampleRate), mode);
    if (state->measurement == nullptr)
        throw std::runtime_error("cannot measure loudness of " + std::to_string(channelCount) +
                                 (channelCount == 1 ? " channel" : " channels") + " at " +
                                 std::to_string(sampleRate) + " Hz");
    state->free.resize(bufferCount);
    state->worker = std::thread([this] { state->run(static_cast<unsigned>(channels)); });
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* interleaved, std::size_t frames)
{
    const auto perFrame = static_cast<std::size_t>(channels);
    const std::size_t framesPerBuffer = std::max<std::size_t>(1, samplesPerBuffer / perFrame);
    while (frames > 0)
    {
        if (!state->hasFilling)
        {
            std::unique_lock<std::mutex> held(state->lock);
            state->changed.wait(held, [&] { return !state->free.empty(); });
            state->filling = std::move(state->free.back());
            state->free.pop_back();
            state->filling.clear();
            state->hasFilling = true;
        }
        const std::size_t room = framesPerBuffer - state->filling.size() / perFrame;
        const std::size_t taken = std::min(room, frames);
        state->filling.insert(state->filling.end(), interleaved, interleaved + taken * perFrame);
        interleaved += taken * perFrame;
        frames -= taken;
        if (taken == room)
            handOver();
    }
}

void LoudnessMeter::handOver()
{
    if (!state->hasFilling)
        return;
    const std::lock_guard<std::mutex> held(state->lock);
    state->full.push_back(std::move(state->filling));
    state->hasFilling = false;
    state->changed.notify_all();
}

LoudnessFigures LoudnessMeter::figures()
{
    handOver();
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
    if (measuresTruePeak)
    {
        double peak = 0.0;
        for (int c = 0; c < channels; ++c)
            if (ebur128_true_peak(state->measurement, static_cast<unsigned>(c), &value) == EBUR128_SUCCESS)
                peak = std::max(peak, value);
        figures.truePeakDbtp = decibels(peak);
    }
    return figures;
}
} // namespace dovrik::render
