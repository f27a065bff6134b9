// The plug-in's LV2 entry, lv2_descriptor, for the deliverable this binary is built as
// (DOVRIK_CHANNELS: 2 for Dovrik Compressor Stereo, 1 for Dovrik Compressor Mono). Every call checks
// its handle; nothing a host hands over reaches the processing unchecked.
#include "Deliverable.h"
#include "Lv2Plugin.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>

namespace
{
using dovrik::lv2::Plugin;

using dovrik::deliverable;

Plugin* pluginOf(LV2_Handle handle)
{
    return static_cast<Plugin*>(handle);
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    return Plugin::create(deliverable, rate, features);
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    if (handle != nullptr)
        pluginOf(handle)->connect(port, data);
}

void activate(LV2_Handle handle)
{
    if (handle != nullptr)
        pluginOf(handle)->activate();
}

void run(LV2_Handle handle, uint32_t n)
{
    if (handle != nullptr)
        pluginOf(handle)->run(n);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle)
{
    delete pluginOf(handle);
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*)
{
    return handle != nullptr ? pluginOf(handle)->save(store, state) : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t, const LV2_Feature* const*)
{
    return handle != nullptr ? pluginOf(handle)->restore(retrieve, state) : LV2_STATE_ERR_UNKNOWN;
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{save, restore};
    return uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor descriptor{dovrik::lv2::pluginUri(deliverable),
                                instantiate,
                                connectPort,
                                activate,
                                run,
                                deactivate,
                                cleanup,
                                extensionData};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
