// Our two built plug-ins through the raw VST 2.4 interface, default controls, host blocks of 512,
// 64, 32 and 16 frames on the loud signal, and of 512 and 64 on silence after it (where smoothers
// decaying into denormal numbers would show).

#include "Benchmarks.h"
#include "PluginRig.h"

#include <string>

namespace dovrik_bench
{

void registerPluginBenchmarks(const RunSettings& settings)
{
    struct Ours
    {
        const char* name;
        const char* path;
    };
    for (const Ours& plugin : {Ours{"stereo", DOVRIK_STEREO_PLUGIN}, Ours{"mono", DOVRIK_MONO_PLUGIN}})
        for (const SignalKind kind : {SignalKind::loud, SignalKind::silence})
            for (const int frames : {512, 64, 32, 16})
            {
                if (kind == SignalKind::silence && frames < 64)
                    continue;
                const std::string name = std::string("plugin/") + plugin.name +
                                         (kind == SignalKind::loud ? "/loud/" : "/silence/") +
                                         std::to_string(frames);
                const std::string path = plugin.path;
                registerFrames(name, frames, settings,
                               [path, frames, kind](benchmark::State& state)
                               { runRig(state, path, frames, kind); });
            }
}

void releasePlugins()
{
    PluginRig::releaseAll();
}

} // namespace dovrik_bench
