// What the renderer reports when it has finished a file: one summary line (input and output peak,
// RMS and loudness, the range of gain change, warnings folded in, the speed as a multiple of real
// time), or the same facts as one JSON object for scripts.
#pragma once

#include "Levels.h"
#include "Loudness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dovrik::render
{
struct RenderFacts
{
    std::string inputName;
    std::string outputName;
    int sampleRate = 0;          // IN's, at which the plug-in ran and the levels were measured
    int outputRate = 0;          // OUT's (--rate); 0 or sampleRate: the same
    double elapsedSeconds = 0.0; // wall-clock time of the render loop, file I/O included
    std::optional<LoudnessFigures> inputLoudness;
    std::optional<LoudnessFigures> outputLoudness;
    std::int64_t announcedFrames = 0;   // more than the frames rendered: IN was cut short
    std::uint64_t clippedSamples = 0;   // integer output only
    bool floatOutput = true;            // samples beyond full scale are kept, not clipped
    std::uint64_t nonfiniteSamples = 0; // NaN or infinite input samples
    std::int64_t firstNonfiniteFrame = -1;
};

// The key file of a render with --key.
struct KeyFacts
{
    std::string path;
    int channels = 0;
    std::int64_t frames = -1; // the file's length; -1: longer than IN by an unknown count
    std::int64_t framesUsed = 0;
    std::int64_t paddedFrames = 0; // silence after a key shorter than IN
    bool cut = false;              // longer than IN: its end was not used
};

// The rest of what --json reports besides the summary's figures.
struct RenderContext
{
    std::string pluginName;
    std::string pluginPath; // empty: the core built into the renderer (--key)
    std::optional<KeyFacts> key;
    std::vector<std::string> settings; // as printed: "Threshold: -18.0 dB"
    std::string inputFormat;
    std::string outputFormat;
    int blockSize = 0;
    std::int64_t prerollFrames = 0;
    int latencyFrames = 0; // compensated
    bool dithered = false;
    std::string plotPath; // empty: none
};

// One decimal, "+" for positive values, "-inf" for silence: "-6.0", "+12.0", "-inf".
std::string decibelFigure(double dB);

std::string summaryLine(const RenderFacts& facts, const Metering& metering);
std::string summaryJson(const RenderFacts& facts, const Metering& metering, const RenderContext& context);

// A JSON string literal with the quotes: "a \"b\"".
std::string jsonString(const std::string& text);
} // namespace dovrik::render
