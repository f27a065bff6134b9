#include "IdleCpu.h"

#include "PluginHost.h"
#include "Signals.h"

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>

namespace dovrik_bench
{

namespace
{

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

IdleFigure measure(const std::string& path, int instances, double seconds)
{
    constexpr int block = 512;
    std::vector<std::unique_ptr<dovrik::vst2host::LoadedPlugin>> plugins;
    for (int i = 0; i < instances; ++i)
    {
        std::string error;
        auto plugin = dovrik::vst2host::LoadedPlugin::load(path, error);
        if (!plugin)
            return {instances, 0.0, -1.0};
        plugin->recordCalls = false;
        plugin->open(sampleRate, block);
        plugins.push_back(std::move(plugin));
    }
    std::vector<float> in0(block), in1(block), out0(block), out1(block);
    float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), out1.data()};

    // Let the start-up settle, then count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration<double>(block / sampleRate);
    const auto start = Clock::now();
    const double othersBefore = cpuSeconds(RUSAGE_SELF) - cpuSeconds(RUSAGE_THREAD);
    auto next = start;
    while (Clock::now() - start < std::chrono::duration<double>(seconds))
    {
        for (auto& plugin : plugins)
            plugin->processReplacing(inputs, outputs, block);
        next += std::chrono::duration_cast<Clock::duration>(period);
        std::this_thread::sleep_until(next);
    }
    const double othersAfter = cpuSeconds(RUSAGE_SELF) - cpuSeconds(RUSAGE_THREAD);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {instances, wall, 100.0 * (othersAfter - othersBefore) / wall};
}

} // namespace

std::vector<IdleFigure> measureIdleCpu(const std::string& pluginPath, double seconds)
{
    return {measure(pluginPath, 1, seconds), measure(pluginPath, 10, seconds)};
}

} // namespace dovrik_bench
