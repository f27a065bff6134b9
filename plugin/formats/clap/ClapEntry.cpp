// The exported entry and plug-in factory of one deliverable (DOVRIK_CHANNELS: 2 for Dovrik Compressor
// Stereo, 1 for Dovrik Compressor Mono): one descriptor, one plug-in id.
#include "ClapInterface.h"
#include "ClapPlugin.h"
#include "ClapPresets.h"
#include "Deliverable.h"
#include "DovrikVersion.h"
#include "Identity.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
using dovrik::deliverable;

constexpr const char* features[] = {"audio-effect", "compressor", dovrik::buildsStereo ? "stereo" : "mono",
                                    nullptr};

const clap_plugin_descriptor_t descriptor{
    CLAP_VERSION,       deliverable.clapId,    deliverable.name,
    dovrik::vendorName, dovrik::website,       dovrik::website,
    dovrik::website,    DOVRIK_VERSION_STRING, "Feed-forward dynamics compressor",
    features,
};

std::uint32_t pluginCount(const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (id == nullptr || std::strcmp(id, descriptor.id) != 0)
        return nullptr;
    return dovrik::clap_format::createPlugin(host, &descriptor, deliverable);
}

const clap_plugin_factory_t factory{pluginCount, pluginDescriptor, createPlugin};

bool entryInit(const char*)
{
    return true;
}

void entryDeinit() {}

const void* entryFactory(const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return dovrik::clap_format::presetDiscoveryFactory(deliverable);
    return nullptr;
}
} // namespace

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        dovrik::clap_format::setModuleHandle(module);
    return TRUE;
}
#endif

// A Windows DLL exports it through its .def file (cmake/windows/ClapExports.def); a shared library
// elsewhere by its visibility, kept alone by the export map.
#if defined(_WIN32)
#define DOVRIK_CLAP_EXPORT
#else
#define DOVRIK_CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" DOVRIK_CLAP_EXPORT const clap_plugin_entry_t clap_entry{CLAP_VERSION, entryInit, entryDeinit,
                                                                   entryFactory};
