// The framework's VST 2.4 wrapper, built for this deliverable, behind our entry guard (EntryGuard.h).
// Every entry function the wrapper exports (VSTPluginMain, and the interface's old name "main" on
// Linux) returns `pluginEntryPoint (audioMaster)`; that call is made to hand the new effect to the
// guard first, so the host only ever sees the guarded effect, under the wrapper's own exports. A host
// that passes no callback gets null without the framework's entry being called, which would call it
// at once.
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

// Inside the wrapper, pluginEntryPoint names the framework's function where it is defined and the
// guarded call where an entry calls it: a call passes the one argument `audioMaster`, which the
// probe below tells apart from the parameter declaration `Vst2::audioMasterCallback audioMaster`.
#define DOVRIK_SECOND(first, second, ...) second
#define DOVRIK_IS_CALL(...) DOVRIK_SECOND(__VA_ARGS__, 0, 0)
#define DOVRIK_PROBE_audioMaster ~, 1
#define DOVRIK_JOIN(a, b) DOVRIK_JOIN_(a, b)
#define DOVRIK_JOIN_(a, b) a##b
#define DOVRIK_ENTRY_0(...) dovrikFrameworkEntryPoint(__VA_ARGS__)
#define DOVRIK_ENTRY_1(host)                                                                                 \
    ((host) == nullptr                                                                                       \
         ? nullptr                                                                                           \
         : static_cast<Vst2::AEffect*>(::dovrik::guardedEffect(dovrikFrameworkEntryPoint(host))))
#define pluginEntryPoint(...)                                                                                \
    DOVRIK_JOIN(DOVRIK_ENTRY_, DOVRIK_IS_CALL(DOVRIK_PROBE_##__VA_ARGS__))(__VA_ARGS__)
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
#undef pluginEntryPoint
