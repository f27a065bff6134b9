// The settings the framework's VST 2.4 wrapper reads, for the deliverable this binary is built as
// (DOVRIK_CHANNELS is 2 for Dovrik Compressor Stereo, 1 for Dovrik Compressor Mono). Included first by
// the wrapper's translation units, which are compiled once per deliverable.
#pragma once

#include "FrameworkSettings.h"

#define JucePlugin_Build_VST 1
#define JucePlugin_Build_VST3 0

#define JucePlugin_Name (::dovrik::deliverable.name)
#define JucePlugin_Desc (::dovrik::deliverable.name)
#define JucePlugin_Manufacturer (::dovrik::vendorName)
#define JucePlugin_ManufacturerWebsite ""
#define JucePlugin_VSTCategory kPlugCategEffect
#define JUCE_VST_RETURN_HEX_VERSION_NUMBER_DIRECTLY 1
