// The framework's VST 2.4 wrapper, built for this deliverable, behind our entry guard (EntryGuard.h).
// The wrapper's entry function is compiled under another name; the VSTPluginMain that the host
// calls, and the interface's old entry name "main", which the wrapper defines as a call of
// VSTPluginMain, hand out the wrapper's effect only once the guard has taken over its callbacks.
#include "EntryGuard.h"
#include "WrapperSettings.h"
// Before the wrapper: its Linux message thread waits on events instead of polling.
#include "LinuxMessageLoop.h"

namespace dovrik
{
// The guard over a new effect, with the processor that the factory made for it (taken only after
// the entry has returned, and taken even when it failed).
inline void* guardedEffect(void* effect)
{
    return installEntryGuard(effect, takeCreatedProcessing());
}
} // namespace dovrik

// Inside the wrapper, VSTPluginMain names the framework's entry where it is declared and defined,
// and the guarded entry where it is called: a call passes the one argument `audioMaster`, which the
// probe below tells apart from the parameter declaration `Vst2::audioMasterCallback audioMaster`.
#define DOVRIK_SECOND(first, second, ...) second
#define DOVRIK_IS_PROBE(...) DOVRIK_SECOND(__VA_ARGS__, 0, 0)
#define DOVRIK_PROBE_audioMaster ~, 1
#define DOVRIK_JOIN(a, b) DOVRIK_JOIN_(a, b)
#define DOVRIK_JOIN_(a, b) a##b
#define DOVRIK_ENTRY_0(...) dovrikFrameworkVSTPluginMain(__VA_ARGS__)
#define DOVRIK_ENTRY_1(host)                                                                                 \
    static_cast<Vst2::AEffect*>(::dovrik::guardedEffect(dovrikFrameworkVSTPluginMain(host)))
#define VSTPluginMain(...)                                                                                   \
    DOVRIK_JOIN(DOVRIK_ENTRY_, DOVRIK_IS_PROBE(DOVRIK_PROBE_##__VA_ARGS__))(__VA_ARGS__)
#if defined(_WIN32)
// The wrapper marks its entry dllexport; renamed, it is not one the DLL may export
// (cmake/windows/Exports.def lists VSTPluginMain alone), so here the mark exports nothing.
#define dllexport used
#endif
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
#if defined(_WIN32)
#undef dllexport
#endif
#undef VSTPluginMain

extern "C" __attribute__((visibility("default"))) Vst2::AEffect* VSTPluginMain(Vst2::audioMasterCallback host)
{
    return static_cast<Vst2::AEffect*>(dovrik::guardedEffect(dovrikFrameworkVSTPluginMain(host)));
}
