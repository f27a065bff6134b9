#pragma once
// One built plug-in loaded through the raw VST 2.4 interface and driven as a host drives it:
// processReplacing on separate input and output buffers, one host block after another, on a
// signal of the benchmarks' own. Used for our two plug-ins and for the peers alike.

#include "PluginHost.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace dovrik_bench
{

enum class SignalKind
{
    loud,    // the loud signal throughout
    silence, // 1 s of the loud signal, then silence long enough for every smoother to decay
};

class PluginRig
{
public:
    // Loads, opens at 48 kHz with this block size and runs the signal's lead-in. The rig for the same
    // path, block size and signal is made once and kept until releaseAll. Returns null and sets
    // error when the plug-in cannot be loaded.
    static PluginRig* get(const std::string& path, int blockFrames, SignalKind kind, std::string& error);
    static void releaseAll();

    // One host block; the signal runs on cyclically.
    void processBlock();

    int numInputs() const { return static_cast<int>(inputs.size()); }
    int numOutputs() const { return static_cast<int>(outputs.size()); }

private:
    PluginRig(std::unique_ptr<dovrik::vst2host::LoadedPlugin> loaded, int blockFrames);
    void fill(SignalKind kind);
    void runFor(double seconds);

    std::unique_ptr<dovrik::vst2host::LoadedPlugin> plugin;
    int blockFrames;
    int offset = 0;
    // A whole signal period per input channel, so that the block pointers just move through it.
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
};

// A benchmark body: one host block per iteration on the rig for path, block size and signal.
void runRig(benchmark::State& state, const std::string& path, int blockFrames, SignalKind kind);

} // namespace dovrik_bench
