// The framework's VST3 wrapper, which exports GetPluginFactory, ModuleEntry and ModuleExit, built for
// this deliverable.
#include "FormatSettings.h"
// Before the wrapper: its Linux message thread waits on events instead of polling.
#include "LinuxMessageLoop.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
