// The settings every build on one of the framework's format wrappers shares: the formats it does not
// build, the deliverable's codes, no MIDI, and the product version. Included by the VST 2.4 and VST3
// builds' own settings headers (formats/vst2/WrapperSettings.h, formats/vst3/Vst3Settings.h), which
// add what differs: the format built, the names, the web site and the category.
#pragma once

#include "Deliverable.h"
#include "DovrikVersion.h"
#include "Identity.h"
#include "ProductVersion.h"

#define JucePlugin_Build_AU 0
#define JucePlugin_Build_AUv3 0
#define JucePlugin_Build_AAX 0
#define JucePlugin_Build_Standalone 0
#define JucePlugin_Build_Unity 0
#define JucePlugin_Build_LV2 0
#define JucePlugin_Build_RTAS 0

#define JucePlugin_ManufacturerEmail ""
#define JucePlugin_ManufacturerCode 0x44766b41 // 'DvkA'
// With the manufacturer code, the plug-in code makes the VST3 class IDs (Identity.h).
#define JucePlugin_PluginCode (::dovrik::deliverable.uniqueId)
#define JucePlugin_VSTUniqueID (::dovrik::deliverable.uniqueId)
#define JucePlugin_IsSynth 0
#define JucePlugin_WantsMidiInput 0
#define JucePlugin_ProducesMidiOutput 0
#define JucePlugin_IsMidiEffect 0
#define JucePlugin_EditorRequiresKeyboardFocus 0
#define JucePlugin_VSTNumMidiInputs 0
#define JucePlugin_VSTNumMidiOutputs 0
// The product version's code (101 for 1.0.1) is both the vendor version and the effect's version
// field; the wrappers pass it on unchanged.
#define JucePlugin_Version DOVRIK_VERSION_TOKEN
#define JucePlugin_VersionCode DOVRIK_VERSION_CODE
#define JucePlugin_VersionString DOVRIK_VERSION_STRING
static_assert(JucePlugin_VersionCode == ::dovrik::versionNumber);
