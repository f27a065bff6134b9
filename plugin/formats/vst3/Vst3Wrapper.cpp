// The framework's VST3 wrapper, built for this deliverable. Its GetPluginFactory is renamed: the
// exported one is the guard's (Vst3Guard.cpp), which hands the host guarded objects around the
// wrapper's. ModuleEntry and ModuleExit are the wrapper's own.
#include "Vst3Settings.h"
// Before the wrapper: its Linux message thread waits on events instead of polling.
#include "LinuxMessageLoop.h"
#include "Vst3Guard.h"

#define GetPluginFactory dovrikFrameworkGetPluginFactory
#if defined(_WIN32)
// The interface marks the factory for export from a DLL: the renamed one stays inside the module
// (on Linux the export map keeps it in).
#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL
#endif
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory

juce::AudioProcessor* dovrik::vst3::processorOfComponent(Steinberg::FUnknown* component)
{
    void* found = nullptr;
    if (component == nullptr ||
        component->queryInterface(juce::JuceVST3Component::iid, &found) != kResultOk || found == nullptr)
        return nullptr;
    auto* wrapper = static_cast<juce::JuceVST3Component*>(found);
    auto* processor = &wrapper->getPluginInstance();
    wrapper->release();
    return processor;
}
