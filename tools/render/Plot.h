// A picture of a render: input and output level over time in one panel, the gain change below it,
// written as a PNG with the framework's software renderer (no display needed).
#pragma once

#include "Levels.h"

#include <string>

namespace dovrik::render
{
inline constexpr int plotWidth = 1200;
inline constexpr int plotHeight = 400;

// title names the files, subtitle the settings (shortened when it does not fit). Writes beside path
// first and renames into place. Throws FileError when it cannot be written.
void writePlot(const std::string& path, const LevelHistory& history, int sampleRate, const std::string& title,
               const std::string& subtitle);
} // namespace dovrik::render
