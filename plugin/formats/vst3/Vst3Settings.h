// The settings the framework's VST3 wrapper reads, for the deliverable (DOVRIK_CHANNELS: 2 for
// Dovrik Compressor Stereo, 1 for Dovrik Compressor Mono) this binary is built as. Included first by
// the wrapper's translation units. The names are string literals, checked against the identity the
// VST 2.4 build reports.
#pragma once

#include "FrameworkSettings.h"

#include <string_view>

#define JucePlugin_Build_VST3 1
#define JucePlugin_Build_VST 0

#if DOVRIK_CHANNELS == 2
#define JucePlugin_Name "Dovrik Compressor Stereo"
#else
#define JucePlugin_Name "Dovrik Compressor Mono"
#endif
#define JucePlugin_Desc JucePlugin_Name
#define JucePlugin_Manufacturer "Dovrik Audio"
static_assert(std::string_view(JucePlugin_Name) == ::dovrik::deliverable.name);
static_assert(std::string_view(JucePlugin_Manufacturer) == ::dovrik::vendorName);

#define JucePlugin_ManufacturerWebsite DOVRIK_WEBSITE
#define JucePlugin_Vst3Category "Fx|Dynamics"
#define JucePlugin_Vst3ComponentFlags 0
