// What the VST3 fuzz targets share: both VST3 bundles, each loaded once through the raw VST3 host
// for the whole run, and a fresh instance (component and controller, connected) per input.
#pragma once

#include "FuzzSupport.h"
#include "RawVst3Host.h"

#include <memory>
#include <string>

namespace dovrik_fuzz
{
inline vst3host::Module& vst3Module(bool mono)
{
    static const auto modules = []
    {
        std::string error;
        auto stereo = vst3host::Module::load(DOVRIK_STEREO_VST3_BUNDLE, error);
        auto monoModule = vst3host::Module::load(DOVRIK_MONO_VST3_BUNDLE, error);
        check(stereo != nullptr && monoModule != nullptr, "the VST3 bundles load");
        return std::make_pair(std::move(stereo), std::move(monoModule));
    }();
    return mono ? *modules.second : *modules.first;
}

inline std::unique_ptr<vst3host::Instance> vst3Instance(bool mono)
{
    std::string error;
    auto instance = vst3host::Instance::create(vst3Module(mono), error);
    check(instance != nullptr, "a VST3 instance is made");
    return instance;
}

// Every parameter the controller holds reads 0..1.
inline void checkControllerValues(vst3host::Instance& instance)
{
    for (const auto id : instance.parameterIds())
    {
        const double value = instance.controller->getParamNormalized(id);
        check(value >= 0.0 && value <= 1.0, "every controller value reads 0..1");
    }
}
} // namespace dovrik_fuzz
