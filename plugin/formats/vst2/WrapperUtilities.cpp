// The framework's shared plug-in client utilities, built for this deliverable.
#include "WrapperSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_utils.cpp>
