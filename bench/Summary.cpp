#include "Summary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>

namespace dovrik_bench
{

namespace
{

constexpr const char* framesCounter = "frames";

std::optional<Figure> find(const std::vector<Figure>& figures, const std::string& name)
{
    for (const auto& f : figures)
        if (f.name == name)
            return f;
    return std::nullopt;
}

// Every benchmark's name in the order it was registered, which is the order of the summary.
std::vector<std::string>& registered()
{
    static std::vector<std::string> names;
    return names;
}

struct Target
{
    std::string what;
    std::string numerator;
    std::string denominator;
    double limit;
};

struct Targets
{
    std::vector<Target> ratios;
    double idleLimit = 0.0; // CPU of the threads besides the audio thread, in % of one core
    bool read = false;
};

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char ch : line)
    {
        if (ch == '|')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

// The wall-clock and idle targets of bench/targets.txt, which scripts/bench reads too.
const Targets& targets()
{
    static const Targets all = []
    {
        Targets t;
        std::ifstream in(DOVRIK_BENCH_TARGETS);
        bool idle = false;
        for (std::string line; std::getline(in, line);)
        {
            const auto f = fields(line);
            if (line.empty() || line[0] == '#' || f.size() != 5)
                continue;
            const double limit = std::strtod(f[4].c_str(), nullptr);
            if (f[0] == "wallclock")
                t.ratios.push_back({f[1], f[2], f[3], limit});
            else if (f[0] == "idle")
            {
                t.idleLimit = limit;
                idle = true;
            }
        }
        t.read = idle && !t.ratios.empty();
        return t;
    }();
    return all;
}

struct Verdict
{
    bool measured = false;
    double median = 0.0;
    double fastest = 0.0;
    bool met = false;
};

Verdict judge(const std::vector<Figure>& figures, const Target& t)
{
    const auto a = find(figures, t.numerator);
    const auto b = find(figures, t.denominator);
    if (!a || !b || b->nsPerFrame <= 0.0 || b->bestNsPerFrame <= 0.0)
        return {};
    const double fastest = a->bestNsPerFrame / b->bestNsPerFrame;
    return {true, a->nsPerFrame / b->nsPerFrame, fastest, fastest <= t.limit};
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char ch : text)
    {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

} // namespace

void registerFrames(const std::string& name, int framesPerIteration, const RunSettings& settings,
                    BenchmarkBody body)
{
    registered().push_back(name);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [body = std::move(body), framesPerIteration](benchmark::State& state)
                                 {
                                     body(state);
                                     state.counters[framesCounter] = framesPerIteration;
                                 })
        ->Repetitions(settings.repetitions)
        ->MinTime(settings.minSeconds)
        ->ComputeStatistics("min", [](const std::vector<double>& v)
                            { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kNanosecond);
}

Figure& CollectingReporter::figure(const std::string& name)
{
    for (auto& f : collected)
        if (f.name == name)
            return f;
    return collected.emplace_back(Figure{name, 0.0, 0.0});
}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const auto& run : runs)
    {
        if (run.error_occurred || run.run_type != Run::RT_Aggregate)
            continue;
        const auto frames = run.counters.find(framesCounter);
        if (frames == run.counters.end() || frames->second.value <= 0.0)
            continue;
        const double nsPerFrame = run.GetAdjustedRealTime() / frames->second.value;
        if (run.aggregate_name == "median")
            figure(run.run_name.function_name).nsPerFrame = nsPerFrame;
        else if (run.aggregate_name == "min")
            figure(run.run_name.function_name).bestNsPerFrame = nsPerFrame;
    }
    ConsoleReporter::ReportRuns(runs);
}

std::vector<Figure> inRegistrationOrder(const std::vector<Figure>& figures)
{
    std::vector<Figure> ordered;
    for (const auto& name : registered())
        for (const auto& f : figures)
            if (f.name == name)
                ordered.push_back(f);
    return ordered;
}

bool printSummary(const std::vector<Figure>& figures, const std::vector<IdleFigure>& idle)
{
    const auto limit = find(figures, limitKernelName);
    std::printf(
        "\nWall-clock time per frame (one frame = one sample of every channel), median and fastest of "
        "the repetitions, and their ratios to the limit kernel's\n");
    std::printf("%-40s %9s %9s %9s %9s\n", "benchmark", "median", "x limit", "fastest", "x limit");
    for (const auto& f : inRegistrationOrder(figures))
    {
        std::printf("%-40s %9.3f %9.3f %9.3f %9.3f\n", f.name.c_str(), f.nsPerFrame,
                    limit ? f.nsPerFrame / limit->nsPerFrame : 0.0, f.bestNsPerFrame,
                    limit ? f.bestNsPerFrame / limit->bestNsPerFrame : 0.0);
    }
    if (!idle.empty())
    {
        std::printf(
            "\nOther threads' CPU while the stereo plug-in processes silence in real time, no editor\n");
        for (const auto& i : idle)
            std::printf("  %2d instance%s over %.1f s: %.4f %% of one core\n", i.instances,
                        i.instances == 1 ? " " : "s", i.seconds, i.percentOfACore);
    }

    if (!targets().read)
    {
        std::printf("\nno targets: %s cannot be read\n", DOVRIK_BENCH_TARGETS);
        return false;
    }
    const double idleLimit = targets().idleLimit;
    bool allMet = true;
    std::printf("\nTargets (decided on the fastest repetitions; the medians beside them)\n");
    for (const auto& t : targets().ratios)
    {
        const Verdict v = judge(figures, t);
        if (!v.measured)
        {
            std::printf("  not measured  %s\n", t.what.c_str());
            continue;
        }
        allMet = allMet && v.met;
        std::printf("  %-12s  %-50s %6.3f (at most %.2f; median %.3f)\n", v.met ? "met" : "NOT MET",
                    t.what.c_str(), v.fastest, t.limit, v.median);
    }
    for (const auto& i : idle)
    {
        const bool met = i.percentOfACore >= 0.0 && i.percentOfACore <= idleLimit;
        allMet = allMet && met;
        std::printf("  %-12s  idle CPU, %2d instance%s, no editor               %6.4f %% (at most %.1f %%)\n",
                    met ? "met" : "NOT MET", i.instances, i.instances == 1 ? " " : "s", i.percentOfACore,
                    idleLimit);
    }
    return allMet;
}

bool writeJson(const std::string& path, const std::vector<Figure>& figures,
               const std::vector<IdleFigure>& idle)
{
    std::ofstream out(path);
    if (!out)
        return false;
    const auto limit = find(figures, limitKernelName);
    const double idleLimit = targets().idleLimit;
    out << std::setprecision(6);
    out << "{\n  \"unit\": \"ns per frame, wall-clock; median and fastest of the repetitions\",\n";
    out << "  \"limitKernel\": {\"median\": " << (limit ? limit->nsPerFrame : 0.0)
        << ", \"fastest\": " << (limit ? limit->bestNsPerFrame : 0.0) << "},\n  \"figures\": [\n";
    const auto ordered = inRegistrationOrder(figures);
    for (std::size_t i = 0; i < ordered.size(); ++i)
    {
        const auto& f = ordered[i];
        out << "    {\"name\": " << jsonString(f.name) << ", \"median\": " << f.nsPerFrame
            << ", \"fastest\": " << f.bestNsPerFrame;
        if (limit)
            out << ", \"medianToLimit\": " << f.nsPerFrame / limit->nsPerFrame
                << ", \"fastestToLimit\": " << f.bestNsPerFrame / limit->bestNsPerFrame;
        out << "}" << (i + 1 < ordered.size() ? "," : "") << "\n";
    }
    out << "  ],\n  \"idle\": [\n";
    for (std::size_t i = 0; i < idle.size(); ++i)
        out << "    {\"instances\": " << idle[i].instances << ", \"seconds\": " << idle[i].seconds
            << ", \"percentOfACore\": " << idle[i].percentOfACore << ", \"limit\": " << idleLimit
            << ", \"met\": "
            << (idle[i].percentOfACore >= 0.0 && idle[i].percentOfACore <= idleLimit ? "true" : "false")
            << "}" << (i + 1 < idle.size() ? "," : "") << "\n";
    out << "  ],\n  \"targets\": [\n";
    const auto& all = targets().ratios;
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const auto& t = all[i];
        const Verdict v = judge(figures, t);
        out << "    {\"what\": " << jsonString(t.what) << ", \"limit\": " << t.limit;
        if (v.measured)
            out << ", \"ratio\": " << v.median << ", \"fastestRatio\": " << v.fastest
                << ", \"met\": " << (v.met ? "true" : "false");
        out << "}" << (i + 1 < all.size() ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
    return static_cast<bool>(out);
}

} // namespace dovrik_bench
