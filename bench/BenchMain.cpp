// dovrik_bench [--json PATH] [--quick] [--check] [--no-idle] [Google Benchmark options]: runs every
// benchmark in one process, then the idle-CPU measurement (10 s each for one and ten instances; 1 s
// with --quick; left out with --no-idle or a --benchmark_filter), prints the figures per frame with
// their ratios to the limit kernel and a verdict per speed target, and writes the same to PATH as
// JSON. With --check the exit status is 1 when a measured target is missed.

#include "Benchmarks.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace dovrik_bench;

    std::string jsonPath;
    RunSettings settings;
    bool check = false;
    bool idle = true;
    double idleSeconds = 10.0;
    // Repetitions of different benchmarks are interleaved in random order, so that a slow spell of
    // the machine spreads over all figures instead of skewing the ratios of a few.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> rest{argv[0], interleave.data()};
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--json" && i + 1 < argc)
            jsonPath = argv[++i];
        else if (arg == "--quick")
        {
            settings = RunSettings{2, 0.005};
            idleSeconds = 1.0;
        }
        else if (arg == "--check")
            check = true;
        else if (arg == "--no-idle")
            idle = false;
        else
        {
            if (arg.rfind("--benchmark_filter", 0) == 0)
                idle = false;
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;

    registerLimitKernel(settings);
    registerComputeBenchmarks(settings);
    registerPluginBenchmarks(settings);
    registerCrossfadeBenchmarks(settings);
    registerPeerBenchmarks(settings);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    releasePlugins();

    const std::vector<IdleFigure> idleFigures =
        idle ? measureIdleCpu(DOVRIK_STEREO_PLUGIN, idleSeconds) : std::vector<IdleFigure>{};

    const bool allMet = printSummary(reporter.figures(), idleFigures);
    if (!jsonPath.empty())
    {
        if (!writeJson(jsonPath, reporter.figures(), idleFigures))
        {
            std::fprintf(stderr, "cannot write %s\n", jsonPath.c_str());
            return 1;
        }
        std::printf("\nwrote %s\n", jsonPath.c_str());
    }
    return check && !allMet ? 1 : 0;
}
