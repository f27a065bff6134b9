// The render loop: reads IN (and a key file, when there is one) in host blocks, hands each block to
// the plug-in's processReplacing as a host does (or to the core, with the key), measures and writes the
// result. Before the file it can feed the plug-in silence (the pre-roll) so that its smoothers have settled
// when the first sample arrives; it takes a plug-in's reported latency out of the output; it dithers integer
// output of 16 bits and less. Memory stays a few blocks however long the file is.
#pragma once

#include "AudioFile.h"
#include "Levels.h"
#include "Loudness.h"
#include "Progress.h"
#include "RenderEngine.h"
#include "Resampler.h"

#include <cstdint>
#include <vector>

namespace dovrik::render
{
// Silence fed before the file, at least: the compressor's make-up gain smoother moves 0.1 % of the
// remaining way per sample, so from zero it needs about 17000 samples to come to rest to float
// precision; this is twice that, and is rounded up to whole host blocks.
inline constexpr std::int64_t prerollFrames = 32768;

struct RenderSetup
{
    int blockSize = 512;
    // Per plug-in input: the IN channel (from 0) that feeds it, or -1 for silence.
    std::vector<int> channelMap;
    std::int64_t prerollFrames = 0; // silence before the file, its output thrown away
    int latencyFrames = 0;          // output dropped at the start, silence fed at the end to match
    double ditherStep = 0.0;        // TPDF dither of +-1 step of the output encoding; 0: none
    bool integerOutput = false;     // count samples that clip at full scale
    // Converts the plug-in's output to OUT's rate before it is dithered and written; null: none.
    Resampler* resampler = nullptr;
    // The key file the engine's detector hears (--key), read beside IN block for block: silence in
    // the pre-roll and past the key's end, and nothing of it past IN's end. Null: no key.
    InputFile* key = nullptr;
};

struct RenderResult
{
    std::int64_t frames = 0;        // of the plug-in's output, at IN's rate
    std::int64_t framesWritten = 0; // to OUT, at its rate
    std::int64_t prerollFrames = 0; // actually fed, whole blocks
    std::uint64_t clippedSamples = 0;
    // Input samples that are NaN or infinite, and the frame (from 0) of the first; they go to the
    // plug-in as they are.
    std::uint64_t nonfiniteSamples = 0;
    std::int64_t firstNonfiniteFrame = -1;
    double elapsedSeconds = 0.0;
    // With a key: the key frames it gave, the frames of silence after its end, and whether it
    // holds more than IN (the rest is not read).
    std::int64_t keyFramesUsed = 0;
    std::int64_t keyPaddedFrames = 0;
    bool keyLonger = false;
    // Key samples that are NaN or infinite: the detector hears their frames as silence.
    std::uint64_t keyNonfiniteSamples = 0;
};

// TPDF dither: the sum of two independent uniform values, +-1 step at most, from a fixed seed so that
// a render is repeatable, added before rounding to the nearest step. The result is a whole number of
// steps within the encoding's range, which libsndfile writes exactly (its own conversion of other
// values rounds down in WAV and AIFF, and to nearest in FLAC).
class Dither
{
public:
    explicit Dither(double stepSize) : step(stepSize) {}
    float apply(float sample);

private:
    double uniform();

    double step;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
};

// The engine (a plug-in open and resumed, or the core) must have as many outputs as out was made
// with. Loudness meters may be null. Throws FileError on a read or write error.
RenderResult renderStream(InputFile& in, OutputFile& out, RenderEngine& engine, const RenderSetup& setup,
                          Metering& metering, LoudnessMeter* inputLoudness, LoudnessMeter* outputLoudness,
                          ProgressBar& progress);
} // namespace dovrik::render
