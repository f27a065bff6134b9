// The framework's shared plug-in client utilities, built for this deliverable and format.
#include "FormatSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_utils.cpp>
