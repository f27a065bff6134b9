#include "ClapPresets.h"

#include "Presets.h"

#include <cstring>
#include <new>

namespace dovrik::clap_format
{
namespace
{
struct Factory
{
    // First, so that the factory pointer a host hands back is this object's.
    clap_preset_discovery_factory_t factory;
    const Identity& identity;
    clap_preset_discovery_provider_descriptor_t descriptor;
};

// One provider a host created; deleted by its destroy.
struct Provider
{
    clap_preset_discovery_provider_t provider;
    const Factory& owner;
    const clap_preset_discovery_indexer_t* indexer;
    // The provider a host holds, or null when it is not one of ours: ours point through
    // provider_data at the object that holds them.
    static Provider* from(const clap_preset_discovery_provider_t* p)
    {
        if (p == nullptr || p->provider_data == nullptr)
            return nullptr;
        auto* self = static_cast<Provider*>(p->provider_data);
        return &self->provider == p ? self : nullptr;
    }
};

bool init(const clap_preset_discovery_provider_t* p)
{
    const auto* self = Provider::from(p);
    if (self == nullptr || self->indexer == nullptr || self->indexer->declare_location == nullptr)
        return false;
    const clap_preset_discovery_location_t location{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
                                                    "Factory presets", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                                    nullptr};
    return self->indexer->declare_location(self->indexer, &location);
}

void destroy(const clap_preset_discovery_provider_t* p)
{
    delete Provider::from(p);
}

bool getMetadata(const clap_preset_discovery_provider_t* p, std::uint32_t kind, const char* location,
                 const clap_preset_discovery_metadata_receiver_t* receiver)
{
    const auto* self = Provider::from(p);
    if (self == nullptr || kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr ||
        receiver == nullptr || receiver->begin_preset == nullptr)
        return false;
    const clap_universal_plugin_id_t pluginId{"clap", self->owner.identity.clapId};
    for (const auto& preset : factoryPresets)
    {
        if (!receiver->begin_preset(receiver, preset.name, preset.name))
            break;
        if (receiver->add_plugin_id != nullptr)
            receiver->add_plugin_id(receiver, &pluginId);
        if (receiver->set_flags != nullptr)
            receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        if (receiver->add_creator != nullptr)
            receiver->add_creator(receiver, vendorName);
        if (receiver->set_description != nullptr)
            receiver->set_description(receiver, preset.description);
        if (receiver->add_feature != nullptr)
            receiver->add_feature(receiver, "compressor");
    }
    return true;
}

const void* providerExtension(const clap_preset_discovery_provider_t*, const char*)
{
    return nullptr;
}

std::uint32_t count(const clap_preset_discovery_factory_t* f);
const clap_preset_discovery_provider_descriptor_t* descriptorAt(const clap_preset_discovery_factory_t* f,
                                                                std::uint32_t index);
const clap_preset_discovery_provider_t* create(const clap_preset_discovery_factory_t* f,
                                               const clap_preset_discovery_indexer_t* indexer,
                                               const char* id);

// Constant: a host may ask from any thread, at any time.
constexpr const char stereoProviderId[] = "audio.dovrik.compressor-stereo.factory-presets";
constexpr const char monoProviderId[] = "audio.dovrik.compressor-mono.factory-presets";
const Factory stereoFactory{
    {count, descriptorAt, create},
    stereoIdentity,
    {CLAP_VERSION, stereoProviderId, "Dovrik Compressor Stereo factory presets", vendorName}};
const Factory monoFactory{
    {count, descriptorAt, create},
    monoIdentity,
    {CLAP_VERSION, monoProviderId, "Dovrik Compressor Mono factory presets", vendorName}};

// The factory behind a pointer a host hands back, or null when it is not one of ours.
const Factory* factoryOf(const clap_preset_discovery_factory_t* f)
{
    if (f == &stereoFactory.factory)
        return &stereoFactory;
    if (f == &monoFactory.factory)
        return &monoFactory;
    return nullptr;
}

std::uint32_t count(const clap_preset_discovery_factory_t* f)
{
    return factoryOf(f) != nullptr ? 1 : 0;
}

const clap_preset_discovery_provider_descriptor_t* descriptorAt(const clap_preset_discovery_factory_t* f,
                                                                std::uint32_t index)
{
    const auto* factory = factoryOf(f);
    return factory != nullptr && index == 0 ? &factory->descriptor : nullptr;
}

const clap_preset_discovery_provider_t* create(const clap_preset_discovery_factory_t* f,
                                               const clap_preset_discovery_indexer_t* indexer, const char* id)
{
    const auto* factory = factoryOf(f);
    if (factory == nullptr || indexer == nullptr || id == nullptr ||
        std::strcmp(id, factory->descriptor.id) != 0)
        return nullptr;
    auto* provider = new (std::nothrow) Provider{{}, *factory, indexer};
    if (provider == nullptr)
        return nullptr;
    provider->provider = {&factory->descriptor, provider, init, destroy, getMetadata, providerExtension};
    return &provider->provider;
}
} // namespace

const clap_preset_discovery_factory_t* presetDiscoveryFactory(const Identity& identity)
{
    return identity.numChannels == 2 ? &stereoFactory.factory : &monoFactory.factory;
}
} // namespace dovrik::clap_format
