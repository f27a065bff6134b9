#include "Loudness.h"

#include "Levels.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dovrik::render
{
namespace
{
// Buffers between the render and the measuring thread. Each collects this many samples (65536
// stereo frames) from several add() calls before it is handed over, so that the threads meet a few
// times a second of audio rather than at every block: a meter that keeps up wakes up at each, and
// the wake-ups cost the render more than the larger buffers' memory.
constexpr std::size_t bufferCount = 8;
constexpr std::size_t samplesPerBuffer = 131072;

// The rates libebur128, which measures the true peak, takes.
constexpr int lowestRate = 16;
constexpr int highestRate = 2822400;

// One biquad section, transposed direct form II, in double precision.
struct Biquad
{
    double b0, b1, b2, a1, a2;
};

// The K-weighting of ITU-R BS.1770: its high-shelf pre-filter and its high-pass, from their analogue
// prototypes (centre frequency, gain, Q as the recommendation derives its 48 kHz coefficients) by the
// bilinear transform at the file's rate.
Biquad preFilter(double rate)
{
    constexpr double f0 = 1681.974450955533;
    constexpr double gainDb = 3.999843853973347;
    constexpr double q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad highPass(double rate)
{
    constexpr double f0 = 38.13547087602444;
    constexpr double q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// Loudness histograms: 0.01 LU bins from -70 LUFS (the absolute gate) to +10, each with its count
// and its blocks' summed energy, so that the gates' means are exact and only a percentile is
// rounded to a bin.
constexpr double histogramFloor = -70.0;
constexpr double binWidth = 0.01;
constexpr std::size_t binCount = 8000;

double loudnessOf(double energy)
{
    return -0.691 + 10.0 * std::log10(energy);
}

struct Histogram
{
    std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(binCount, 0);
    std::vector<double> energies = std::vector<double>(binCount, 0.0);

    void add(double energy)
    {
        const double loudness = loudnessOf(energy);
        if (!(loudness > histogramFloor))
            return;
        const auto bin =
            std::min(binCount - 1, static_cast<std::size_t>((loudness - histogramFloor) / binWidth));
        ++counts[bin];
        energies[bin] += energy;
    }
    static std::size_t binOf(double loudness)
    {
        return loudness <= histogramFloor
                   ? 0
                   : std::min(binCount,
                              static_cast<std::size_t>(std::ceil((loudness - histogramFloor) / binWidth)));
    }
    // The loudness of the mean energy of the blocks from bin on; empty when there are none.
    std::optional<double> meanFrom(std::size_t bin) const
    {
        std::uint64_t count = 0;
        double energy = 0.0;
        for (std::size_t i = bin; i < binCount; ++i)
        {
            count += counts[i];
            energy += energies[i];
        }
        return count == 0 ? std::nullopt
                          : std::optional<double>(loudnessOf(energy / static_cast<double>(count)));
    }
};

// Loudness of ITU-R BS.1770 and EBU R 128 in fixed memory: the K-weighted energy of each 100 ms
// step, momentary blocks of 400 ms (4 steps) gated for the integrated loudness, short-term blocks
// of 3 s (30 steps) every 100 ms for the loudness range (EBU Tech 3342). Each sample is filtered and
// squared once; a block's energy is the sum of its steps'.
class Bs1770
{
public:
    Bs1770(int channelCount, int rate)
        : channels(static_cast<std::size_t>(channelCount)),
          stepFrames(static_cast<std::uint64_t>(std::lround(rate / 10.0))), shelf(preFilter(rate)),
          cut(highPass(rate)), state(channels * 4, 0.0), weights(channels, 1.0)
    {
        // Surround channels count 1.41 times (+1.5 dB), the LFE not at all, in the 5.1 order
        // L, R, C, LFE, Ls, Rs; five channels are taken as L, R, C, Ls, Rs.
        if (channels == 5)
            weights[3] = weights[4] = 1.41;
        else if (channels >= 6)
        {
            weights[3] = 0.0;
            weights[4] = weights[5] = 1.41;
        }
    }

    void add(const float* interleaved, std::size_t frames)
    {
        const Biquad p = shelf;
        const Biquad h = cut;
        for (std::size_t i = 0; i < frames; ++i)
        {
            const float* frame = interleaved + i * channels;
            double energy = 0.0;
            for (std::size_t c = 0; c < channels; ++c)
            {
                double* s = &state[4 * c];
                const double x = frame[c];
                const double shelved = p.b0 * x + s[0];
                s[0] = p.b1 * x - p.a1 * shelved + s[1];
                s[1] = p.b2 * x - p.a2 * shelved;
                const double y = h.b0 * shelved + s[2];
                s[2] = h.b1 * shelved - h.a1 * y + s[3];
                s[3] = h.b2 * shelved - h.a2 * y;
                energy += weights[c] * y * y;
            }
            stepEnergy += energy;
            if (++stepFill == stepFrames)
                closeStep();
        }
    }

    LoudnessFigures figures() const
    {
        LoudnessFigures figures;
        // Integrated: the blocks above the absolute gate, then those within 10 LU of their mean.
        if (const auto ungated = momentary.meanFrom(0))
            if (const auto gated = momentary.meanFrom(Histogram::binOf(*ungated - 10.0)))
                figures.integratedLufs = *gated;
        // Range: the short-term blocks within 20 LU of their mean, from the 10th to the 95th percentile.
        // Audio shorter than one block (3 s) is one block of its own length: a range of 0.
        if (nextStep > 0 && nextStep < steps.size())
        {
            double energy = 0.0;
            for (std::size_t i = 0; i < nextStep; ++i)
                energy += steps[i];
            if (loudnessOf(energy / static_cast<double>(nextStep * stepFrames)) > histogramFloor)
                figures.rangeLu = 0.0;
        }
        else if (const auto ungated = shortTerm.meanFrom(0))
        {
            const std::size_t first = Histogram::binOf(*ungated - 20.0);
            std::uint64_t count = 0;
            for (std::size_t i = first; i < binCount; ++i)
                count += shortTerm.counts[i];
            if (count > 0)
            {
                const auto percentile = [&](double share)
                {
                    const auto rank =
                        static_cast<std::uint64_t>(std::floor(static_cast<double>(count - 1) * share + 0.5));
                    std::uint64_t seen = 0;
                    for (std::size_t i = first; i < binCount; ++i)
                    {
                        seen += shortTerm.counts[i];
                        if (seen > rank)
                            return histogramFloor + (static_cast<double>(i) + 0.5) * binWidth;
                    }
                    return histogramFloor + static_cast<double>(binCount) * binWidth;
                };
                figures.rangeLu = percentile(0.95) - percentile(0.10);
            }
        }
        return figures;
    }

private:
    void closeStep()
    {
        steps[nextStep % steps.size()] = stepEnergy;
        ++nextStep;
        stepEnergy = 0.0;
        stepFill = 0;
        const auto sumOfLast = [&](std::size_t count)
        {
            double sum = 0.0;
            for (std::size_t i = 0; i < count; ++i)
                sum += steps[(nextStep - 1 - i) % steps.size()];
            return sum / static_cast<double>(count * stepFrames);
        };
        if (nextStep >= 4)
            momentary.add(sumOfLast(4));
        if (nextStep >= 30)
            shortTerm.add(sumOfLast(30));
        // Silence lets the filters' state decay towards denormal numbers, which are slow; at a step's
        // end, so that the result does not depend on how the frames arrived.
        for (double& s : state)
            if (std::fabs(s) < 1e-30)
                s = 0.0;
    }

    std::size_t channels;
    std::uint64_t stepFrames;
    Biquad shelf;
    Biquad cut;
    std::vector<double> state; // per channel: the pre-filter's two, the high-pass's two
    std::vector<double> weights;
    double stepEnergy = 0.0;
    std::uint64_t stepFill = 0;
    std::array<double, 30> steps{};
    std::size_t nextStep = 0;
    Histogram momentary;
    Histogram shortTerm;
};
} // namespace

struct LoudnessMeter::State
{
    std::optional<Bs1770> loudness;
    ebur128_state* measurement = nullptr; // the true peak only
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
            loudness->add(samples.data(), samples.size() / channelCount);
            if (measurement != nullptr)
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
    const bool takes = channelCount > 0 && sampleRate >= lowestRate && sampleRate <= highestRate;
    if (takes && truePeak)
        state->measurement = ebur128_init(static_cast<unsigned>(channelCount),
                                          static_cast<unsigned long>(sampleRate), EBUR128_MODE_TRUE_PEAK);
    if (!takes || (truePeak && state->measurement == nullptr))
        throw std::runtime_error("cannot measure loudness of " + std::to_string(channelCount) +
                                 (channelCount == 1 ? " channel" : " channels") + " at " +
                                 std::to_string(sampleRate) + " Hz");
    state->loudness.emplace(channelCount, sampleRate);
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
    LoudnessFigures figures = state->loudness->figures();
    if (!figures.integratedLufs)
        figures.rangeLu.reset();
    double value = 0.0;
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
