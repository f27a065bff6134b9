// The saved state the host stores as the plug-in's chunk: the five control values, the Bypass
// switch and the Sidechain switch, with a format version, as JUCE's binary-wrapped XML. The chunk
// comes back from the host as untrusted bytes, so it is read by a strict reader of exactly the form
// the writer produces, never by a general XML parser.
#pragma once

#include "ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace dovrik
{
struct SavedState
{
    std::array<float, numControls> controls{};
    bool bypass = false;
    bool sidechain = false; // the Sidechain switch of the builds with a key input
};

// While Sidechain is Off the chunk is of version 1, the form every build before the key input
// writes and reads, byte for byte; while it is On, of version 2: the same attributes, then
// sidechain="1". Older builds' readers refuse version 2 as a whole.
inline constexpr int savedStateVersion = 1;
inline constexpr int sidechainStateVersion = 2;
// The longest chunk a reader takes: a saved state is a few hundred bytes.
inline constexpr std::size_t maxStateBytes = 4096;

void writeState(const SavedState& state, juce::MemoryBlock& destination);
std::vector<char> writeStateBytes(const SavedState& state);

// The settings a chunk gives, starting from current. Empty when the chunk is not exactly of the
// writer's form: null or empty, framed wrongly (magic number, length against the chunk's size,
// terminating zero), any byte outside printable ASCII (so anything that is not valid UTF-8), another
// element, another version, attributes missing, repeated, renamed or reordered. Then nothing may
// change. Otherwise each value that is one whole decimal number, finite and inside its parameter's
// native range (Bypass and Sidechain: "0" or "1") replaces current's; a value that is not keeps
// current's, so one damaged value costs that one setting and never gives an unusable one. A chunk of
// version 1 has no Sidechain attribute and gives Sidechain Off; one of version 2 must end with it.
std::optional<SavedState> readState(const void* data, int sizeInBytes, const SavedState& current);
} // namespace dovrik
