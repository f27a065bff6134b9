// What the libFuzzer targets share: the two built plug-ins, loaded through VSTPluginMain by the raw
// test host, one kept open for the whole run so that the framework's shared objects outlive each
// input, and a check that ends the run with a message when a property fails.
#pragma once

#include "PluginHost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace dovrik_fuzz
{
inline const char* pluginPath(bool mono)
{
    return mono ? DOVRIK_MONO_PLUGIN : DOVRIK_STEREO_PLUGIN;
}

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

// Loads a fresh instance (not opened). The first call also loads one of each deliverable that stays
// for the whole run.
inline std::unique_ptr<dovrik::vst2host::LoadedPlugin> load(bool mono)
{
    static const auto keepers = []
    {
        std::string error;
        auto stereo = dovrik::vst2host::LoadedPlugin::load(pluginPath(false), error);
        auto monoKeeper = dovrik::vst2host::LoadedPlugin::load(pluginPath(true), error);
        check(stereo != nullptr && monoKeeper != nullptr, "the plug-ins load");
        return std::make_pair(std::move(stereo), std::move(monoKeeper));
    }();
    (void)keepers;
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(pluginPath(mono), error);
    check(plugin != nullptr, "the plug-in loads");
    plugin->recordCalls = false;
    return plugin;
}

// Floats a hostile host sends: the special values often, any bit pattern otherwise.
inline float hostileFloat(FuzzedDataProvider& data)
{
    static constexpr float specials[] = {0.0f,
                                         -0.0f,
                                         1.0f,
                                         0.5f,
                                         -1.0f,
                                         2.0f,
                                         1.0e9f,
                                         -1.0e9f,
                                         1.0e30f,
                                         1.0e-30f,
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::denorm_min(),
                                         44100.0f,
                                         48000.0f};
    switch (data.ConsumeIntegralInRange(0, 3))
    {
    case 0:
        return data.PickValueInArray(specials);
    case 1:
        return std::bit_cast<float>(data.ConsumeIntegral<std::uint32_t>());
    default:
        return data.ConsumeProbability<float>();
    }
}

inline bool allFinite(const float* run, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(run[i]))
            return false;
    return true;
}
} // namespace dovrik_fuzz
