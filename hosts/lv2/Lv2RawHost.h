// A bare LV2 host of our own, on the LV2 C headers alone: dlopen and lv2_descriptor, a URID map, the
// features a host hands over (the map and the maximum block length), a state store that keeps every
// property, and one instance with every port connected to buffers of its own. The raw-host tests,
// the host-level suite and the instruction counts use it.
#pragma once

#include "Lv2Layout.h"
#include "ParameterTable.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lv2_raw_host
{
using dovrik::lv2::PortLayout;

// A URID map of the test's own.
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map feature{this,
                         [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                         {
                             auto& self = *static_cast<UridMap*>(handle);
                             for (std::size_t i = 0; i < self.uris.size(); ++i)
                                 if (self.uris[i] == uri)
                                     return static_cast<LV2_URID>(i + 1);
                             self.uris.emplace_back(uri);
                             return static_cast<LV2_URID>(self.uris.size());
                         }};
    LV2_URID operator()(const char* uri) { return feature.map(feature.handle, uri); }
};

// What a host hands to instantiate: its URID map and the options with the maximum block length
// (the features the plug-in asks for). Points into itself: made in place, never copied.
struct HostFeatures
{
    explicit HostFeatures(std::int32_t maxBlock) : maxBlockLength(maxBlock)
    {
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof maxBlockLength,
                      map(LV2_ATOM__Int),
                      &maxBlockLength};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    }
    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

    const LV2_Feature* const* get() const { return list; }

    UridMap map;
    std::int32_t maxBlockLength;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature* list[3]{&mapFeature, &optionsFeature, nullptr};
};

class Library
{
public:
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;
        auto* entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        extra = entry != nullptr ? entry(1) : nullptr;
    }
    ~Library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* handle;
    const LV2_Descriptor* descriptor = nullptr;
    const LV2_Descriptor* extra = nullptr;
};

// The state a host keeps: one property per key.
struct StoredState
{
    struct Property
    {
        std::string value;
        std::uint32_t type;
        std::uint32_t flags;
    };
    std::map<std::uint32_t, Property> properties;
    bool failStores = false;

    static LV2_State_Status store(LV2_State_Handle handle, std::uint32_t key, const void* value,
                                  std::size_t size, std::uint32_t type, std::uint32_t flags)
    {
        auto& self = *static_cast<StoredState*>(handle);
        if (self.failStores)
            return LV2_STATE_ERR_UNKNOWN;
        self.properties[key] = {std::string(static_cast<const char*>(value), size), type, flags};
        return LV2_STATE_SUCCESS;
    }
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                                std::uint32_t* type, std::uint32_t* flags)
    {
        auto& self = *static_cast<StoredState*>(handle);
        const auto found = self.properties.find(key);
        if (found == self.properties.end())
            return nullptr;
        *size = found->second.value.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.value.data();
    }
};

// One instance with every port connected to buffers of its own; the control ports start at the
// turtle's defaults.
class Instance
{
public:
    Instance(const Library& library, const dovrik::Identity& identity, const LV2_Feature* const* features,
             std::uint32_t bufferLength = 4096, double rate = 48000.0)
        : descriptor(library.descriptor), layout{identity.numChannels}
    {
        handle = descriptor->instantiate(descriptor, rate, "", features);
        if (handle == nullptr)
            return;
        for (int c = 0; c < identity.numChannels; ++c)
        {
            inputs.emplace_back(bufferLength, 0.0f);
            outputs.emplace_back(bufferLength, 0.0f);
        }
        for (const auto& info : dovrik::parameterTable)
            controls[static_cast<std::size_t>(info.index)] = info.defaultNative;
        for (int c = 0; c < identity.numChannels; ++c)
        {
            descriptor->connect_port(handle, layout.audioIn(c), inputs[static_cast<std::size_t>(c)].data());
            descriptor->connect_port(handle, layout.audioOut(c), outputs[static_cast<std::size_t>(c)].data());
        }
        for (int i = 0; i < dovrik::numParameters; ++i)
            descriptor->connect_port(handle, layout.parameter(i), &controls[static_cast<std::size_t>(i)]);
        descriptor->connect_port(handle, layout.enabled(), &enabled);
        descriptor->connect_port(handle, layout.sidechain(), &sidechain);
        for (int m = 0; m < PortLayout::numMeters; ++m)
            descriptor->connect_port(handle, layout.meter(m), &meters[static_cast<std::size_t>(m)]);
        descriptor->activate(handle);
    }
    ~Instance()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const LV2_State_Interface* state() const
    {
        return static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    }
    LV2_State_Status save(StoredState& stored)
    {
        return state()->save(handle, StoredState::store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                             nullptr);
    }
    LV2_State_Status restore(StoredState& stored)
    {
        return state()->restore(handle, StoredState::retrieve, &stored, 0, nullptr);
    }
    void run(std::uint32_t n) { descriptor->run(handle, n); }

    const LV2_Descriptor* descriptor;
    const PortLayout layout;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    float controls[dovrik::numParameters]{};
    float sidechain = 0.0f; // the key input's switch
    float enabled = 1.0f;
    float meters[PortLayout::numMeters]{};
};
} // namespace lv2_raw_host
