// The LV2 builds' state restore on any text, under either state key and any property type, with
// hostile control port values and block lengths around it. Whatever it was given, the instance
// runs, its audio stays finite, and what it saves restores.
#include "FuzzSupport.h"
#include "Lv2RawHost.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <string>
#include <vector>

namespace
{
struct Property
{
    LV2_URID key = 0;
    LV2_URID type = 0;
    std::string value;
};

const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                     std::uint32_t* flags)
{
    const auto& property = *static_cast<const Property*>(handle);
    if (key != property.key)
        return nullptr;
    *size = property.value.size();
    *type = property.type;
    *flags = LV2_STATE_IS_POD;
    return property.value.data();
}

LV2_State_Status store(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                       std::uint32_t type, std::uint32_t)
{
    auto& property = *static_cast<Property*>(handle);
    property = {key, type, std::string(static_cast<const char*>(value), size)};
    return LV2_STATE_SUCCESS;
}

constexpr int frames = 512;

struct Loaded
{
    explicit Loaded(const char* path, int channelCount) : channels(channelCount)
    {
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        dovrik_fuzz::check(library != nullptr, "the LV2 build loads");
        auto* entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        dovrik_fuzz::check(descriptor != nullptr, "the LV2 build has a descriptor");
        uri = descriptor->URI;
        mapFeature = {LV2_URID__map, &map.feature};
        features = {&mapFeature, nullptr};
        handle = descriptor->instantiate(descriptor, 48000.0, "", features.data());
        dovrik_fuzz::check(handle != nullptr, "the LV2 build instantiates");
        state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
        audio.assign(static_cast<std::size_t>(2 * channels), std::vector<float>(frames));
        for (int c = 0; c < 2 * channels; ++c)
            descriptor->connect_port(handle, static_cast<std::uint32_t>(c),
                                     audio[static_cast<std::size_t>(c)].data());
        for (std::uint32_t i = 0; i < controls.size(); ++i)
            descriptor->connect_port(handle, static_cast<std::uint32_t>(2 * channels) + i, &controls[i]);
        for (std::uint32_t i = 0; i < meters.size(); ++i)
            descriptor->connect_port(handle, static_cast<std::uint32_t>(2 * channels) + 7 + i, &meters[i]);
        descriptor->activate(handle);
    }

    int channels;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    std::string uri;
    lv2_raw_host::UridMap map;
    LV2_Feature mapFeature{};
    std::array<const LV2_Feature*, 2> features{};
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::vector<std::vector<float>> audio;
    std::array<float, 7> controls{}; // the six parameters and lv2:enabled
    std::array<float, 2> meters{};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    static Loaded stereo(DOVRIK_STEREO_LV2_BUNDLE "/DovrikCompressorStereo.so", 2);
    static Loaded mono(DOVRIK_MONO_LV2_BUNDLE "/DovrikCompressorMono.so", 1);
    Loaded& plugin = data.ConsumeBool() ? mono : stereo;

    // The ports at the defaults, or anything at all.
    static constexpr float defaults[7] = {2.0f, -20.0f, 50.148f, 100.237f, 0.0f, 0.0f, 1.0f};
    const bool hostileControls = data.ConsumeBool();
    for (std::size_t i = 0; i < plugin.controls.size(); ++i)
        plugin.controls[i] = hostileControls ? dovrik_fuzz::hostileFloat(data) : defaults[i];
    const auto length = data.ConsumeIntegralInRange<std::uint32_t>(0, frames);

    Property property;
    const std::string key = plugin.uri + (data.ConsumeBool() ? ":savedState" : ":StateString");
    property.key = plugin.map(key.c_str());
    property.type = plugin.map(data.ConsumeIntegralInRange(0, 7) == 0 ? LV2_ATOM__Chunk : LV2_ATOM__String);
    const auto text = data.ConsumeRemainingBytes<char>();
    property.value.assign(text.begin(), text.end());
    plugin.state->restore(plugin.handle, retrieve, &property, 0, plugin.features.data());

    for (auto& run : plugin.audio)
        for (int i = 0; i < frames; ++i)
            run[static_cast<std::size_t>(i)] = (i % 64 < 32 ? 0.8f : -0.8f);
    plugin.descriptor->run(plugin.handle, length);
    for (int c = 0; c < plugin.channels; ++c)
        dovrik_fuzz::check(dovrik_fuzz::allFinite(
                               plugin.audio[static_cast<std::size_t>(plugin.channels + c)].data(), length),
                           "finite audio after a restored state");

    Property saved;
    dovrik_fuzz::check(plugin.state->save(plugin.handle, store, &saved, LV2_STATE_IS_POD, nullptr) ==
                           LV2_STATE_SUCCESS,
                       "the state saves");
    dovrik_fuzz::check(plugin.state->restore(plugin.handle, retrieve, &saved, 0, nullptr) ==
                           LV2_STATE_SUCCESS,
                       "the saved state restores");
    return 0;
}
