// The framework's VST 2.4 wrapper, built for this deliverable, behind our entry guard: the wrapper's
// entry function is compiled under another name, and the VSTPluginMain that the host calls hands it
// the wrapper's effect only once the guard has taken over its callbacks (EntryGuard.h).
#include "WrapperSettings.h"

#define VSTPluginMain dovrikFrameworkVSTPluginMain
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
#undef VSTPluginMain

#include "EntryGuard.h"

// The library's one exported function (plugin/vst2.map keeps the framework's "main" inside).
extern "C" __attribute__((visibility("default"))) Vst2::AEffect* VSTPluginMain(Vst2::audioMasterCallback host)
{
    return static_cast<Vst2::AEffect*>(dovrik::installEntryGuard(dovrikFrameworkVSTPluginMain(host)));
}
