// What the renderer measures while audio streams through: peak and RMS of input and output, the gain
// change in short windows (output RMS against input RMS, the only gain the VST 2.4 interface lets a
// host see), and a history of those windows in a bounded number of bins for the plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dovrik::render
{
// Gain change is measured over windows of this length...
inline constexpr double gainWindowSeconds = 0.02;
// ...where the input's RMS reaches this level; below it the ratio is mostly noise over noise.
inline constexpr double gainFloorDb = -60.0;

// Level in dBFS of an amplitude; -infinity for 0.
double decibels(double amplitude);

struct LevelStats
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    std::uint64_t samples = 0;

    void add(const float* samples, std::size_t n);
    void add(const LevelStats& other);
    double peakDb() const { return decibels(peak); }
    double rms() const;
    double rmsDb() const { return decibels(rms()); }
};

// One gain window or plot bin: input and output over the same frames.
struct LevelBin
{
    LevelStats in;
    LevelStats out;
    std::uint64_t frames = 0;

    void add(const LevelBin& other);
    // Output RMS against input RMS in dB; empty when the input is below gainFloorDb.
    std::optional<double> gainDb() const;
};

// Keeps between capacity / 2 and capacity bins however long the audio runs: when it is full, pairs of
// neighbours merge and every later bin takes twice as many windows.
class LevelHistory
{
public:
    explicit LevelHistory(std::size_t capacity = 2048); // even, at least 2
    void add(const LevelBin& window);
    void finish(); // the windows not yet in a bin make a last, shorter bin

    const std::vector<LevelBin>& bins() const { return binList; }
    std::uint64_t windowsPerBin() const { return windowsInEachBin; }

private:
    void push(const LevelBin& bin);

    std::size_t capacity;
    std::vector<LevelBin> binList;
    LevelBin pending;
    std::uint64_t pendingWindows = 0;
    std::uint64_t windowsInEachBin = 1;
};

class Metering
{
public:
    Metering(int sampleRate, int inputChannels, int outputChannels, std::size_t historyCapacity = 2048);

    // Interleaved frames of input and output.
    void add(const float* input, const float* output, int frames);
    // Closes the last, partial window.
    void finish();

    const LevelStats& input() const { return totals.in; }
    const LevelStats& output() const { return totals.out; }
    std::uint64_t frames() const { return totals.frames; }
    std::uint64_t outputOvers() const { return overs; } // output samples beyond full scale
    // The smallest and largest window gain, when some window was loud enough.
    std::optional<double> minGainDb() const { return lowestGain; }
    std::optional<double> maxGainDb() const { return highestGain; }
    const LevelHistory& history() const { return levels; }
    std::uint64_t windowFrames() const { return framesPerWindow; }

private:
    void closeWindow();

    const int inputChannels;
    const int outputChannels;
    const std::uint64_t framesPerWindow;
    LevelBin totals;
    LevelBin window;
    LevelHistory levels;
    std::uint64_t overs = 0;
    std::optional<double> lowestGain;
    std::optional<double> highestGain;
};
} // namespace dovrik::render
