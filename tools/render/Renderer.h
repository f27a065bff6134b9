// The render loop: reads IN in host blocks, hands each block to the plug-in's processReplacing as a
// host does, measures and writes the result. Memory stays a few blocks however long the file is.
#pragma once

#include "AudioFile.h"
#include "Levels.h"
#include "PluginHost.h"
#include "Progress.h"

#include <cstdint>

namespace dovrik::render
{
struct RenderResult
{
    std::int64_t frames = 0;
    double elapsedSeconds = 0.0;
};

// The plug-in must be open and resumed, with as many inputs as the file has channels and as many
// outputs as out was made with. Throws FileError on a read or write error.
RenderResult renderStream(InputFile& in, OutputFile& out, vst2host::LoadedPlugin& plugin, int blockSize,
                          Metering& metering, ProgressBar& progress);
} // namespace dovrik::render
