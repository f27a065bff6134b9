// The framework's LV2 wrapper, which exports lv2_descriptor and lv2ui_descriptor, built for this
// deliverable.
#include "FormatSettings.h"
// Before the wrapper: its Linux message thread waits on events instead of polling.
#include "LinuxMessageLoop.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
