// The settings the framework's VST 2.4 wrapper reads, for the deliverable this binary is built as
// (DOVRIK_CHANNELS is 2 for Dovrik Compressor Stereo, 1 for Dovrik Compressor Mono). Included first by
// the wrapper's translation units, which are compiled once per deliverable.
#pragma once

#include "Deliverable.h"
#include "DovrikVersion.h"
#include "Identity.h"
#include "ProductVersion.h"

#define JucePlugin_Build_VST 1
#define JucePlugin_Build_VST3 0
#define JucePlugin_Build_AU 0
#define JucePlugin_Build_AUv3 0
#define JucePlugin_Build_AAX 0
#define JucePlugin_Build_Standalone 0
#define JucePlugin_Build_Unity 0
#define JucePlugin_Build_LV2 0
#define JucePlugin_Build_RTAS 0

#define JucePlugin_Name (::dovrik::deliverable.name)
#define JucePlugin_Desc (::dovrik::deliverable.name)
#define JucePlugin_Manufacturer (::dovrik::vendorName)
#define JucePlugin_ManufacturerWebsite ""
#define JucePlugin_ManufacturerEmail ""
#define JucePlugin_ManufacturerCode 0x44766b41 // 'DvkA'
#define JucePlugin_PluginCode (::dovrik::deliverable.uniqueId)
#define JucePlugin_VSTUniqueID (::dovrik::deliverable.uniqueId)
#define JucePlugin_VSTCategory kPlugCategEffect
#define JucePlugin_IsSynth 0
#define JucePlugin_WantsMidiInput 0
#define JucePlugin_ProducesMidiOutput 0
#define JucePlugin_IsMidiEffect 0
#define JucePlugin_EditorRequiresKeyboardFocus 0
#define JucePlugin_VSTNumMidiInputs 0
#define JucePlugin_VSTNumMidiOutputs 0
// The product version's code (101 for 1.0.1) is both the vendor version and the effect's version
// field; the wrapper passes it on unchanged.
#define JucePlugin_Version DOVRIK_VERSION_TOKEN
#define JucePlugin_VersionCode DOVRIK_VERSION_CODE
#define JucePlugin_VersionString DOVRIK_VERSION_STRING
static_assert(JucePlugin_VersionCode == ::dovrik::versionNumber);
#define JUCE_VST_RETURN_HEX_VERSION_NUMBER_DIRECTLY 1
