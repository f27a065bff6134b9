// One CLAP plug-in instance: the clap_plugin_t the host holds, over the plug-in's core (PluginCore),
// and the extensions it offers (audio-ports, params, state, latency; gui, with posix-fd-support on
// Linux). Parameter values are host values 0..1, as in the VST 2.4 and VST3 builds.
// Every entry checks what the host hands over before using it: null pointers, foreign plug-in
// pointers, calls out of the lifecycle's order, events of unknown kinds or sizes, values outside a
// parameter's range, buffers that are missing or overlap beyond the prepared scratch. None throws.
#pragma once

#include "ClapInterface.h"
#include "Identity.h"

namespace dovrik::clap_format
{
// The instance for the descriptor given, or null when the host or its version is unusable. Main
// thread.
const clap_plugin_t* createPlugin(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor,
                                  const Identity& identity);
#if defined(_WIN32)
// The DLL the plug-in lives in, for the framework's windows and resources: its DllMain hands it over
// before anything else runs.
void setModuleHandle(void* module);
#endif
class Editor;
// The editor part of one of our instances, or null for any other pointer. Main thread.
Editor* editorOf(const clap_plugin_t* plugin);
} // namespace dovrik::clap_format
