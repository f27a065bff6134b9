// The one line the renderer prints when it has finished: input and output peak and RMS, the range of
// gain change, and the speed as a multiple of real time.
#pragma once

#include "Levels.h"

#include <string>

namespace dovrik::render
{
struct RenderFacts
{
    std::string inputName;
    std::string outputName;
    int sampleRate = 0;
    double elapsedSeconds = 0.0; // wall-clock time of the render loop, file I/O included
};

// One decimal, "+" for positive values, "-inf" for silence: "-6.0", "+12.0", "-inf".
std::string decibelFigure(double dB);

std::string summaryLine(const RenderFacts& facts, const Metering& metering);
} // namespace dovrik::render
