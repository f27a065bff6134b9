// Where plug-ins are looked for: Dovrik Compressor Stereo or Mono by the input's channel count when
// no --plugin is given, and a --plugin given by file name alone. The search runs through $VST_PATH
// and $LXVST_PATH (colon-separated folders), then ~/.vst, ~/.lxvst, /usr/local/lib/vst and
// /usr/lib/vst. A dovrik-render that runs from its own build tree looks first at the plug-ins built
// beside it, so the build's tests get the build's plug-ins; a copy installed elsewhere does not.
#pragma once

#include "Identity.h"

#include <string>
#include <vector>

namespace dovrik::render
{
// The build for this many channels; throws FileError for counts other than 1 and 2.
const Identity& defaultIdentityFor(int channels);

// The folders searched, in order, from the environment.
std::vector<std::string> searchFolders();

// The places searched for a deliverable, in order.
std::vector<std::string> pluginCandidates(const Identity& identity);

// The first candidate that exists; throws FileError naming every place searched.
std::string findDefaultPlugin(int channels);

// --plugin's value as a path: itself when it names a file or has a folder in it, otherwise the first
// file of that name in the search folders (".so" added when it has no extension).
std::string resolvePluginOption(const std::string& value);
} // namespace dovrik::render
