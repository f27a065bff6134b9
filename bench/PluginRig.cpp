#include "PluginRig.h"

#include "Signals.h"

#include <map>
#include <tuple>

namespace dovrik_bench
{

namespace
{

using Key = std::tuple<std::string, int, SignalKind>;

std::map<Key, std::unique_ptr<PluginRig>>& rigs()
{
    static std::map<Key, std::unique_ptr<PluginRig>> all;
    return all;
}

} // namespace

PluginRig* PluginRig::get(const std::string& path, int blockFrames, SignalKind kind, std::string& error)
{
    auto& all = rigs();
    const Key key{path, blockFrames, kind};
    if (const auto found = all.find(key); found != all.end())
        return found->second.get();

    auto loaded = dovrik::vst2host::LoadedPlugin::load(path, error);
    if (!loaded)
        return nullptr;
    // Recording would lock and allocate on every host call the plug-in makes from processReplacing.
    loaded->recordCalls = false;
    loaded->open(sampleRate, blockFrames);

    std::unique_ptr<PluginRig> rig(new PluginRig(std::move(loaded), blockFrames));
    rig->fill(SignalKind::loud);
    rig->runFor(1.0);
    if (kind == SignalKind::silence)
    {
        rig->fill(SignalKind::silence);
        // Beyond the time the default smoothers take to decay below the smallest normal float.
        rig->runFor(12.0);
    }
    return all.emplace(key, std::move(rig)).first->second.get();
}

void PluginRig::releaseAll()
{
    rigs().clear();
}

PluginRig::PluginRig(std::unique_ptr<dovrik::vst2host::LoadedPlugin> loaded, int frames)
    : plugin(std::move(loaded)), blockFrames(frames)
{
    const AEffect& effect = plugin->effect();
    inputs.assign(static_cast<std::size_t>(std::max(effect.numInputs, 0)), std::vector<float>(signalFrames));
    outputs.assign(static_cast<std::size_t>(std::max(effect.numOutputs, 0)),
                   std::vector<float>(static_cast<std::size_t>(blockFrames)));
    inputPointers.resize(inputs.size());
    for (std::size_t c = 0; c < outputs.size(); ++c)
        outputPointers.push_back(outputs[c].data());
}

// Input 0 gets the left channel and input 1 the right one, except that a plug-in with one output
// gets the left channel on every input (a second input there is a side chain, which would
// otherwise be silent). Further inputs of a plug-in with more outputs stay silent.
void PluginRig::fill(SignalKind kind)
{
    const StereoSignal& signal = kind == SignalKind::loud ? loudSignal() : silentSignal();
    for (std::size_t c = 0; c < inputs.size(); ++c)
    {
        if (outputs.size() == 1 || c == 0)
            inputs[c] = signal.left;
        else if (c == 1)
            inputs[c] = signal.right;
        else
            inputs[c].assign(signalFrames, 0.0f);
    }
}

void PluginRig::runFor(double seconds)
{
    const auto blocks = static_cast<long>(seconds * sampleRate / blockFrames);
    for (long i = 0; i < blocks; ++i)
        processBlock();
}

void PluginRig::processBlock()
{
    if (offset + blockFrames > signalFrames)
        offset = 0;
    for (std::size_t c = 0; c < inputs.size(); ++c)
        inputPointers[c] = inputs[c].data() + offset;
    plugin->processReplacing(inputPointers.data(), outputPointers.data(), blockFrames);
    offset += blockFrames;
}

void runRig(benchmark::State& state, const std::string& path, int blockFrames, SignalKind kind)
{
    std::string error;
    PluginRig* rig = PluginRig::get(path, blockFrames, kind, error);
    if (rig == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
    {
        rig->processBlock();
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(rig->numInputs()) + " in, " + std::to_string(rig->numOutputs()) + " out");
}

} // namespace dovrik_bench
