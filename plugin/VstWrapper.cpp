// The framework's VST 2.4 wrapper, which exports VSTPluginMain, built for this deliverable.
#include "WrapperSettings.h"
// Before the wrapper: its Linux message thread waits on events instead of polling.
#include "LinuxMessageLoop.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
