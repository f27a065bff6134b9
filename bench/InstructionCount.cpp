// dovrik_instructions CASE: runs one measurement of scripts/bench --instructions under callgrind
// (valgrind --tool=callgrind --collect-atstart=no), which counts only the instructions between the
// program's two toggles, and prints the frames measured. Instructions divided by frames is exact and
// the same on every machine with the same build. Cases:
//   plugin/{stereo,mono}/BLOCK   the built .so through the raw VST 2.4 interface, loud signal,
//                                host blocks of BLOCK frames after a one-second lead-in
//   vst3/{stereo,mono}/BLOCK     the built VST3 bundle through the raw VST3 host, the same way
//   crossfade/{stereo,mono}      1024-frame sub-blocks of the block processing, each with a switch
//   subblock/{stereo,mono}       the same sub-blocks without a switch
//   lv2/{stereo,mono}/BLOCK      the LV2 build through our LV2 host (dlopen, instantiate,
//                                connect_port and run), the same signal and lead-in
//   core/{stereo,mono}/BLOCK     the plug-in's core (PluginCore) in process, the same signal, lead-in
//                                and separate outputs, without a key
//   core/{stereo,mono}/key/BLOCK the same with the Sidechain switch On and a key of the build's
//                                channels (the loud signal's channels swapped)
//   limit_kernel                 the envelope recursion alone, 512 stereo frames per call

#include "EnvelopeKernel.h"
#include "Identity.h"
#include "PluginCore.h"
#include "PluginRig.h"
#include "Signals.h"
#include "SubBlockRig.h"

#ifdef DOVRIK_STEREO_VST3_BUNDLE
#include "Vst3Rig.h"
#endif

#include "Identity.h"
#include "Lv2RawHost.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace dovrik_bench;

constexpr long measuredFrames = 49152;

int plugin(const std::string& path, int block)
{
    std::string error;
    PluginRig* rig = PluginRig::get(path, block, SignalKind::loud, error);
    if (rig == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const long blocks = measuredFrames / block;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < blocks; ++i)
        rig->processBlock();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("frames %ld\n", blocks * block);
    return 0;
}

// What an LV2 host does per block: point the inputs at the block's frames and run, the control ports
// at their defaults (read by every run). Our LV2 host (hosts/lv2) makes the instance.
int lv2Plugin(const char* path, const dovrik::Identity& identity, int block)
{
    const lv2_raw_host::Library library(path);
    if (library.descriptor == nullptr)
    {
        std::fprintf(stderr, "%s: no LV2 plug-in\n", path);
        return 1;
    }
    const lv2_raw_host::HostFeatures features(block);
    lv2_raw_host::Instance instance(library, identity, features.get(), static_cast<std::uint32_t>(block),
                                    sampleRate);
    if (instance.handle == nullptr)
        return 1;

    const int channels = identity.numChannels;
    const auto& signal = loudSignal();
    const std::vector<float>* inputs[2] = {&signal.left, channels == 2 ? &signal.right : &signal.left};
    // The host's own work per block kept to the two calls, so that the count is the plug-in's.
    const LV2_Descriptor& descriptor = *instance.descriptor;
    LV2_Handle handle = instance.handle;
    const dovrik::lv2::PortLayout layout = instance.layout;
    long offset = 0;
    const auto runBlock = [&]
    {
        if (offset + block > signalFrames)
            offset = 0;
        for (int c = 0; c < channels; ++c)
            descriptor.connect_port(handle, layout.audioIn(c),
                                    const_cast<float*>(inputs[c]->data() + offset));
        descriptor.run(handle, static_cast<std::uint32_t>(block));
        offset += block;
    };
    for (long i = 0; i < static_cast<long>(sampleRate) / block; ++i) // the one-second lead-in
        runBlock();
    const long blocks = measuredFrames / block;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < blocks; ++i)
        runBlock();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("frames %ld\n", blocks * block);
    return 0;
}

#ifdef DOVRIK_STEREO_VST3_BUNDLE
int vst3(const std::string& bundle, int channels, int block)
{
    std::string error;
    const auto rig = Vst3Rig::load(bundle, channels, block, error);
    if (rig == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const long blocks = measuredFrames / block;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < blocks; ++i)
        rig->processBlock();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("frames %ld\n", blocks * block);
    return 0;
}
#endif

int core(int channels, int block, bool keyed)
{
    dovrik::PluginCore core(channels == 2 ? dovrik::stereoIdentity : dovrik::monoIdentity);
    core.prepare(sampleRate, block);
    core.setSidechain(keyed);
    const auto& signal = loudSignal();
    std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<std::size_t>(block)));
    float* outputRuns[2] = {outputs[0].data(), outputs[1].data()};
    long offset = 0;
    const auto runBlock = [&]
    {
        if (offset + block > signalFrames)
            offset = 0;
        const float* inputs[2] = {signal.left.data() + offset, signal.right.data() + offset};
        const float* key[2] = {signal.right.data() + offset, signal.left.data() + offset};
        if (keyed)
            core.process(inputs, outputRuns, block, key, channels);
        else
            core.process(inputs, outputRuns, block);
        offset += block;
    };
    for (long i = 0; i < static_cast<long>(sampleRate) / block; ++i) // the one-second lead-in
        runBlock();
    const long blocks = measuredFrames / block;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < blocks; ++i)
        runBlock();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("frames %ld\n", blocks * block);
    return 0;
}

int subBlocks(int channels, bool switchEveryBlock)
{
    SubBlockRig rig(channels, switchEveryBlock);
    // A whole number of passes over the signal and an even number of switches, so that the counted
    // pass starts where the warm-up pass did.
    const long blocks = measuredFrames / SubBlockRig::frames;
    for (int pass = 0; pass < 2; ++pass) // the first warms up, the second is counted
    {
        if (pass == 1)
            CALLGRIND_TOGGLE_COLLECT;
        for (long b = 0; b < blocks; ++b)
            rig.processBlock();
        if (pass == 1)
            CALLGRIND_TOGGLE_COLLECT;
    }
    std::printf("frames %ld\n", blocks * SubBlockRig::frames);
    return 0;
}

int limitKernel()
{
    constexpr int block = 512;
    const auto& signal = loudSignal();
    const auto c = defaultCoefficients();
    std::vector<float> envelope(block);
    float e = 0.0f;
    const long blocks = measuredFrames / block;
    CALLGRIND_TOGGLE_COLLECT;
    for (long b = 0; b < blocks; ++b)
        e = envelopeOnly(signal.left.data() + (b * block) % signalFrames,
                         signal.right.data() + (b * block) % signalFrames, envelope.data(), block, e,
                         c.releasePole, c.releaseWeight);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("frames %ld (%g)\n", blocks * block, static_cast<double>(e));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    const auto layout = [&](const std::string& prefix) -> int
    {
        if (what.rfind(prefix + "stereo", 0) == 0)
            return 2;
        if (what.rfind(prefix + "mono", 0) == 0)
            return 1;
        return 0;
    };
    int result = 2;
    if (const int channels = layout("plugin/"); channels != 0)
    {
        const int block = std::atoi(what.substr(what.rfind('/') + 1).c_str());
        if (block > 0)
            result = plugin(channels == 2 ? DOVRIK_STEREO_PLUGIN : DOVRIK_MONO_PLUGIN, block);
    }
    else if (const int lv2Channels = layout("lv2/"); lv2Channels != 0)
    {
        const int block = std::atoi(what.substr(what.rfind('/') + 1).c_str());
        if (block > 0)
            result = lv2Channels == 2 ? lv2Plugin(DOVRIK_STEREO_LV2_BUNDLE "/DovrikCompressorStereo.so",
                                                  dovrik::stereoIdentity, block)
                                      : lv2Plugin(DOVRIK_MONO_LV2_BUNDLE "/DovrikCompressorMono.so",
                                                  dovrik::monoIdentity, block);
    }
#ifdef DOVRIK_STEREO_VST3_BUNDLE
    else if (const int vst3Channels = layout("vst3/"); vst3Channels != 0)
    {
        const int block = std::atoi(what.substr(what.rfind('/') + 1).c_str());
        if (block > 0)
            result = vst3(vst3Channels == 2 ? DOVRIK_STEREO_VST3_BUNDLE : DOVRIK_MONO_VST3_BUNDLE,
                          vst3Channels, block);
    }
#endif
    else if (const int coreChannels = layout("core/"); coreChannels != 0)
    {
        const int block = std::atoi(what.substr(what.rfind('/') + 1).c_str());
        if (block > 0)
            result = core(coreChannels, block, what.find("/key/") != std::string::npos);
    }
    else if (const int c = layout("crossfade/"); c != 0)
        result = subBlocks(c, true);
    else if (const int s = layout("subblock/"); s != 0)
        result = subBlocks(s, false);
    else if (what == "limit_kernel")
        result = limitKernel();
    if (result == 2)
        std::fprintf(stderr,
                     "usage: dovrik_instructions plugin/{stereo,mono}/BLOCK | lv2/{stereo,mono}/BLOCK | "
                     "core/{stereo,mono}[/key]/BLOCK | "
                     "crossfade/{stereo,mono} | "
                     "subblock/{stereo,mono} | limit_kernel\n");
    PluginRig::releaseAll();
    return result;
}
