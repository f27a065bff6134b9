// dovrik_bench [--json PATH] [--quick] [Google Benchmark options]: runs every benchmark in one
// process, prints the medians per frame with their ratios to the limit kernel and the speed
// targets, and writes the same figures to PATH as JSON.

#include "Benchmarks.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace dovrik_bench;

    std::string jsonPath;
    RunSettings settings;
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
            settings = RunSettings{2, 0.005};
        else
            rest.push_back(argv[i]);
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

    printSummary(reporter.figures());
    if (!jsonPath.empty())
    {
        if (!writeJson(jsonPath, reporter.figures()))
        {
            std::fprintf(stderr, "cannot write %s\n", jsonPath.c_str());
            return 1;
        }
        std::printf("\nwrote %s\n", jsonPath.c_str());
    }
    return 0;
}
