#include "Levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dovrik::render
{
double decibels(double amplitude)
{
    return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

void LevelStats::add(const float* run, std::size_t n)
{
    float highest = peak;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float magnitude = std::fabs(run[i]);
        highest = std::max(highest, magnitude);
        sum += static_cast<double>(run[i]) * static_cast<double>(run[i]);
    }
    peak = highest;
    sumSquares += sum;
    samples += n;
}

void LevelStats::add(const LevelStats& other)
{
    peak = std::max(peak, other.peak);
    sumSquares += other.sumSquares;
    samples += other.samples;
}

double LevelStats::rms() const
{
    return samples == 0 ? 0.0 : std::sqrt(sumSquares / static_cast<double>(samples));
}

void LevelBin::add(const LevelBin& other)
{
    in.add(other.in);
    out.add(other.out);
    frames += other.frames;
}

std::optional<double> LevelBin::gainDb() const
{
    const double inputDb = in.rmsDb();
    if (!(inputDb >= gainFloorDb))
        return std::nullopt;
    return out.rmsDb() - inputDb;
}

LevelHistory::LevelHistory(std::size_t capacityToUse)
    : capacity(std::max<std::size_t>(2, capacityToUse & ~std::size_t{1}))
{
    binList.reserve(capacity);
}

void LevelHistory::add(const LevelBin& window)
{
    pending.add(window);
    if (++pendingWindows == windowsInEachBin)
    {
        push(pending);
        pending = {};
        pendingWindows = 0;
    }
}

void LevelHistory::finish()
{
    if (pendingWindows > 0)
        push(pending);
    pending = {};
    pendingWindows = 0;
}

void LevelHistory::push(const LevelBin& bin)
{
    if (binList.size() == capacity)
    {
        for (std::size_t i = 0; i < capacity / 2; ++i)
        {
            LevelBin merged = binList[2 * i];
            merged.add(binList[2 * i + 1]);
            binList[i] = merged;
        }
        binList.resize(capacity / 2);
        windowsInEachBin *= 2;
    }
    binList.push_back(bin);
}

Metering::Metering(int sampleRate, int inputChannelCount, int outputChannelCount, std::size_t historyCapacity)
    : inputChannels(inputChannelCount), outputChannels(outputChannelCount),
      framesPerWindow(std::max<std::uint64_t>(
          1, static_cast<std::uint64_t>(std::lround(sampleRate * gainWindowSeconds)))),
      levels(historyCapacity)
{
}

void Metering::add(const float* input, const float* output, int frames)
{
    std::uint64_t done = 0;
    const auto total = static_cast<std::uint64_t>(std::max(frames, 0));
    while (done < total)
    {
        const std::uint64_t n = std::min(total - done, framesPerWindow - window.frames);
        const float* in = input + done * static_cast<std::uint64_t>(inputChannels);
        const float* out = output + done * static_cast<std::uint64_t>(outputChannels);
        const auto outSamples = static_cast<std::size_t>(n) * static_cast<std::size_t>(outputChannels);
        window.in.add(in, static_cast<std::size_t>(n) * static_cast<std::size_t>(inputChannels));
        window.out.add(out, outSamples);
        overs += static_cast<std::uint64_t>(
            std::count_if(out, out + outSamples, [](float x) { return std::fabs(x) > 1.0f; }));
        window.frames += n;
        done += n;
        if (window.frames == framesPerWindow)
            closeWindow();
    }
}

void Metering::finish()
{
    if (window.frames > 0)
        closeWindow();
    levels.finish();
}

void Metering::closeWindow()
{
    totals.add(window);
    levels.add(window);
    if (const auto gain = window.gainDb())
    {
        lowestGain = lowestGain ? std::min(*lowestGain, *gain) : *gain;
        highestGain = highestGain ? std::max(*highestGain, *gain) : *gain;
    }
    window = {};
}
} // namespace dovrik::render
