// Parameters through the plug-in's own interface: named options turned into host values by the
// plug-in's text-to-value answer (effString2Parameter), raw --param values, and the texts the
// plug-in displays for them, which the renderer prints back.
#pragma once

#include "Options.h"
#include "PluginHost.h"

#include <string>
#include <vector>

namespace dovrik::render
{
// True for Dovrik Compressor Stereo and Mono, told by their unique IDs.
bool isDovrikPlugin(vst2host::LoadedPlugin& plugin);

// The display text with the plug-in's label, if it gives one: "-18.0 dB".
std::string displayText(vst2host::LoadedPlugin& plugin, int index);

// Applies the requests in order and returns one line per request as the plug-in now shows it:
// "Threshold: -18.0 dB", "Parameter 3 (Release): 134.5 ms". A named option needs a parameter of that
// name; the plug-in parses the value's text, and when it will not, a Dovrik plug-in gets the host
// value from the parameter table's mapping. Throws UsageError for a --param index the plug-in lacks
// or a name it lacks, FileError when a plug-in of another maker refuses a text.
std::vector<std::string> applyParameters(vst2host::LoadedPlugin& plugin,
                                         const std::vector<ParameterRequest>& requests);

// One line per parameter: index, name, host value, display text.
std::vector<std::string> parameterListing(vst2host::LoadedPlugin& plugin);
} // namespace dovrik::render
