// Where the default plug-in comes from: Dovrik Compressor Stereo or Mono by the input's channel count,
// found first where this build tree put it, then in $VST_DIR, then in ~/.vst.
#pragma once

#include "Identity.h"

#include <string>
#include <vector>

namespace dovrik::render
{
// The build for this many channels; throws FileError for counts other than 1 and 2.
const Identity& defaultIdentityFor(int channels);

// The places searched for a deliverable, in order.
std::vector<std::string> pluginCandidates(const Identity& identity);

// The first candidate that exists; throws FileError naming every place searched.
std::string findDefaultPlugin(int channels);
} // namespace dovrik::render
