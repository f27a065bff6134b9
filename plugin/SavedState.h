// The saved state the host stores as the plug-in's chunk: the five control values and the Bypass
// switch, with a format version, as JUCE's binary-wrapped XML.
#pragma once

#include "ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace dovrik
{
struct SavedState
{
    std::array<float, numControls> controls{};
    bool bypass = false;
};

inline constexpr int savedStateVersion = 1;

void writeState(const SavedState& state, juce::MemoryBlock& destination);
// Empty when the data is empty, truncated, damaged, of another format or version, or holds a value
// that is not a finite number.
std::optional<SavedState> readState(const void* data, int sizeInBytes);
} // namespace dovrik
