// The crossfade scenario (SubBlockRig.h): one sub-block of 1024 frames with a bypass switch in it,
// beside the same sub-block compressed in place without a switch.

#include "Benchmarks.h"
#include "SubBlockRig.h"

#include <string>

namespace dovrik_bench
{

namespace
{

void subBlocks(benchmark::State& state, int channels, bool switchEveryBlock)
{
    SubBlockRig rig(channels, switchEveryBlock);
    for (auto _ : state)
    {
        rig.processBlock();
        benchmark::ClobberMemory();
    }
}

} // namespace

void registerCrossfadeBenchmarks(const RunSettings& settings)
{
    constexpr int frames = SubBlockRig::frames;
    for (const int channels : {2, 1})
    {
        const std::string layout = channels == 2 ? "stereo/" : "mono/";
        registerFrames("crossfade/" + layout + std::to_string(frames), frames, settings,
                       [channels](benchmark::State& state) { subBlocks(state, channels, true); });
        registerFrames("subblock/" + layout + std::to_string(frames), frames, settings,
                       [channels](benchmark::State& state) { subBlocks(state, channels, false); });
    }
}

} // namespace dovrik_bench
