// The framework's shared plug-in client utilities, built for this deliverable and format.
#include "Vst3Settings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_utils.cpp>
