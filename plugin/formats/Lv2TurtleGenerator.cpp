// Writes an LV2 bundle's turtle files (manifest.ttl, dsp.ttl, ui.ttl) beside the plug-in library
// given as the only argument: loads it and asks the framework's LV2 wrapper inside to describe
// itself. Run at build time on every LV2 build.
#include <juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp>
