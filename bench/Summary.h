#pragma once
// Collects the median and the fastest repetition of every benchmark as nanoseconds per frame, prints
// them beside their ratios to the limit kernel, gives a verdict on every speed target (decided on
// the fastest repetitions, the figures least disturbed by other load), and writes the same as JSON.

#include "IdleCpu.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace dovrik_bench
{

// How long and how often each benchmark runs; --quick makes a short smoke run.
struct RunSettings
{
    int repetitions = 9;
    double minSeconds = 0.1;
};

using BenchmarkBody = std::function<void(benchmark::State&)>;

// Registers a benchmark whose every iteration processes framesPerIteration frames, run with the
// settings' repetitions and reported by its median wall-clock time.
void registerFrames(const std::string& name, int framesPerIteration, const RunSettings& settings,
                    BenchmarkBody body);

struct Figure
{
    std::string name;
    double nsPerFrame;     // median of the repetitions
    double bestNsPerFrame; // fastest repetition, the figure least disturbed by other load
};

// The console output as usual, and the median of each benchmark kept as a Figure.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const std::vector<Figure>& figures() const { return collected; }

private:
    Figure& figure(const std::string& name);
    std::vector<Figure> collected;
};

// Names of the figures the targets are about.
inline const std::string limitKernelName = "limit_kernel/stereo/512";

// Prints the figures and one verdict line per target; returns whether every target that was
// measured is met.
bool printSummary(const std::vector<Figure>& figures, const std::vector<IdleFigure>& idle);
bool writeJson(const std::string& path, const std::vector<Figure>& figures,
               const std::vector<IdleFigure>& idle);

} // namespace dovrik_bench
