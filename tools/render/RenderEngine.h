// What renderStream processes through: a VST 2.4 plug-in the renderer hosts, or, for a render with a
// key file (--key), Dovrik Compressor's own core in process, the same core the VST3, CLAP and LV2
// builds drive, with its Sidechain switch on. The VST 2.4 build has no key input.
#pragma once

#include "Identity.h"
#include "Options.h"
#include "PluginCore.h"
#include "PluginHost.h"

#include <string>
#include <vector>

namespace dovrik::render
{
class RenderEngine
{
public:
    virtual ~RenderEngine() = default;
    virtual int inputs() const = 0;
    virtual int outputs() const = 0;
    // One host block of n frames: inputs() runs in, outputs() runs out. key is null or keyChannels
    // runs of n frames; an engine without a key input ignores it.
    virtual void process(float** inputRuns, float** outputRuns, int n, const float* const* key,
                         int keyChannels) = 0;
};

// A hosted VST 2.4 plug-in, open and resumed: each block goes to processReplacing.
class PluginEngine final : public RenderEngine
{
public:
    explicit PluginEngine(vst2host::LoadedPlugin& loaded) : plugin(loaded) {}
    int inputs() const override { return plugin.effect().numInputs; }
    int outputs() const override { return plugin.effect().numOutputs; }
    void process(float** inputRuns, float** outputRuns, int n, const float* const*, int) override
    {
        plugin.processReplacing(inputRuns, outputRuns, n);
    }

private:
    vst2host::LoadedPlugin& plugin;
};

// The core of one deliverable, prepared for the rate and the host block, with the Sidechain switch
// on: the detector hears the key (a mono key feeds both channels of the stereo build).
class CoreEngine final : public RenderEngine
{
public:
    CoreEngine(const Identity& identity, double sampleRate, int maxBlock);
    int inputs() const override { return core.identity.numChannels; }
    int outputs() const override { return core.identity.numChannels; }
    void process(float** inputRuns, float** outputRuns, int n, const float* const* key,
                 int keyChannels) override
    {
        core.process(inputRuns, outputRuns, n, key, keyChannels);
    }

    // The parameter options as the VST 2.4 build takes them: a named option's native value runs as
    // the same host value (setNativeValue), --param INDEX=VALUE is that host value, --bypass the
    // Bypass switch. One line per request in the core's texts, as applyParameters prints them for a
    // plug-in, and the Sidechain switch's line last. Throws UsageError for a --param index beyond
    // the six parameters.
    std::vector<std::string> applyParameters(const std::vector<ParameterRequest>& requests);

    PluginCore core;
};
} // namespace dovrik::render
