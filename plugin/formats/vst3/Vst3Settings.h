// The settings the framework's VST3 wrapper reads, for the deliverable (DOVRIK_CHANNELS: 2 for
// Dovrik Compressor Stereo, 1 for Dovrik Compressor Mono) this binary is built as. Included first by
// the wrapper's translation units. The names are string literals, checked against the identity the
// VST 2.4 build reports.
#pragma once

#include "Deliverable.h"
#include "DovrikVersion.h"
#include "Identity.h"
#include "ProductVersion.h"

#include <string_view>

#if DOVRIK_CHANNELS == 2
#define JucePlugin_Name "Dovrik Compressor Stereo"
#else
#define JucePlugin_Name "Dovrik Compressor Mono"
#endif
#define JucePlugin_Desc JucePlugin_Name
#define JucePlugin_Manufacturer "Dovrik Audio"
static_assert(std::string_view(JucePlugin_Name) == ::dovrik::deliverable.name);
static_assert(std::string_view(JucePlugin_Manufacturer) == ::dovrik::vendorName);

#define JucePlugin_Build_VST3 1
#define JucePlugin_Build_LV2 0
#define JucePlugin_Build_VST 0
#define JucePlugin_Build_AU 0
#define JucePlugin_Build_AUv3 0
#define JucePlugin_Build_AAX 0
#define JucePlugin_Build_Standalone 0
#define JucePlugin_Build_Unity 0
#define JucePlugin_Build_RTAS 0

#define JucePlugin_ManufacturerWebsite DOVRIK_WEBSITE
#define JucePlugin_ManufacturerEmail ""
#define JucePlugin_ManufacturerCode 0x44766b41 // 'DvkA'
// With the manufacturer code, the plug-in code makes the VST3 class IDs (Identity.h).
#define JucePlugin_PluginCode (::dovrik::deliverable.uniqueId)
#define JucePlugin_VSTUniqueID (::dovrik::deliverable.uniqueId)
#define JucePlugin_Vst3Category "Fx|Dynamics"
#define JucePlugin_Vst3ComponentFlags 0
#define JucePlugin_IsSynth 0
#define JucePlugin_WantsMidiInput 0
#define JucePlugin_ProducesMidiOutput 0
#define JucePlugin_IsMidiEffect 0
#define JucePlugin_EditorRequiresKeyboardFocus 0
#define JucePlugin_VSTNumMidiInputs 0
#define JucePlugin_VSTNumMidiOutputs 0
#define JucePlugin_Version DOVRIK_VERSION_TOKEN
#define JucePlugin_VersionCode DOVRIK_VERSION_CODE
#define JucePlugin_VersionString DOVRIK_VERSION_STRING
static_assert(JucePlugin_VersionCode == ::dovrik::versionNumber);
