#include "Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace dovrik::render
{
namespace
{
// NaN and the infinities: every exponent bit set. A plain count over the block, so that it
// vectorizes; the first one is looked for only in a block that has one.
std::size_t countNonfinite(const float* samples, std::size_t n)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, samples + i, sizeof bits);
        count += (bits & 0x7F800000u) == 0x7F800000u ? 1 : 0;
    }
    return count;
}
} // namespace

double Dither::uniform()
{
    // xorshift64*, the top 24 bits: uniform in [0, 1).
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 40) * (1.0 / 16777216.0);
}

float Dither::apply(float sample)
{
    const double noise = uniform() + uniform() - 1.0; // triangular on (-1, 1)
    const double steps = std::floor(static_cast<double>(sample) / step + noise + 0.5);
    const double top = 1.0 / step;
    return static_cast<float>(std::clamp(steps, -top, top - 1.0) * step);
}

RenderResult renderStream(InputFile& in, OutputFile& out, RenderEngine& engine, const RenderSetup& setup,
                          Metering& metering, LoudnessMeter* inputLoudness, LoudnessMeter* outputLoudness,
                          ProgressBar& progress)
{
    const auto fileChannels = static_cast<std::size_t>(in.channels());
    const auto inputs = static_cast<std::size_t>(engine.inputs());
    const auto outputs = static_cast<std::size_t>(engine.outputs());
    const auto block = static_cast<std::size_t>(setup.blockSize);

    std::vector<float> interleavedIn(block * fileChannels);
    std::vector<float> interleavedOut(block * outputs);
    std::vector<float> written(block * outputs);
    // Input frames waiting for the output frames they became, which come latencyFrames later.
    std::vector<float> pendingInput;
    pendingInput.reserve((block + static_cast<std::size_t>(setup.latencyFrames)) * fileChannels);
    std::vector<std::vector<float>> inputRuns(std::max<std::size_t>(inputs, 1), std::vector<float>(block));
    std::vector<std::vector<float>> outputRuns(std::max<std::size_t>(outputs, 1), std::vector<float>(block));
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    for (auto& run : inputRuns)
        inputPointers.push_back(run.data());
    for (auto& run : outputRuns)
        outputPointers.push_back(run.data());

    // The key's runs, silent until a block of the file fills them.
    const int keyChannels = setup.key != nullptr ? setup.key->channels() : 0;
    const auto keyWidth = static_cast<std::size_t>(keyChannels);
    std::vector<float> interleavedKey(block * keyWidth);
    std::vector<std::vector<float>> keyRuns(keyWidth, std::vector<float>(block));
    std::vector<const float*> keyPointers;
    for (auto& run : keyRuns)
        keyPointers.push_back(run.data());
    const float* const* key = setup.key != nullptr ? keyPointers.data() : nullptr;
    bool keyEnded = false;

    RenderResult result;
    Dither dither(setup.ditherStep);

    // Silence in the file's host blocks; the plug-in's answer is not part of the file.
    while (result.prerollFrames < setup.prerollFrames)
    {
        for (auto& run : inputRuns)
            std::fill(run.begin(), run.end(), 0.0f);
        engine.process(inputPointers.data(), outputPointers.data(), setup.blockSize, key, keyChannels);
        result.prerollFrames += setup.blockSize;
    }

    // Dithers and counts clipping at OUT's rate, then writes.
    const Resampler::Sink writeOut = [&](const float* samples, std::size_t frames)
    {
        const float* toWrite = samples;
        if (setup.ditherStep > 0.0 || setup.integerOutput)
        {
            if (written.size() < frames * outputs)
                written.resize(frames * outputs);
            for (std::size_t i = 0; i < frames * outputs; ++i)
            {
                const float sample = samples[i];
                if (setup.integerOutput && std::fabs(sample) > 1.0f)
                    ++result.clippedSamples;
                written[i] = setup.ditherStep > 0.0 ? dither.apply(sample) : sample;
            }
            toWrite = written.data();
        }
        out.write(toWrite, static_cast<int>(frames));
        result.framesWritten += static_cast<std::int64_t>(frames);
    };

    const auto start = std::chrono::steady_clock::now();
    std::int64_t toDrop = setup.latencyFrames;
    std::int64_t fileFrames = 0;
    bool fileEnded = false;
    for (;;)
    {
        int got = 0;
        if (!fileEnded)
        {
            got = in.read(interleavedIn.data(), setup.blockSize);
            fileEnded = got == 0;
            const std::size_t samplesRead = static_cast<std::size_t>(got) * fileChannels;
            if (const std::size_t bad = countNonfinite(interleavedIn.data(), samplesRead); bad > 0)
            {
                if (result.nonfiniteSamples == 0)
                    for (std::size_t i = 0; i < samplesRead; ++i)
                        if (!std::isfinite(interleavedIn[i]))
                        {
                            result.firstNonfiniteFrame =
                                fileFrames + static_cast<std::int64_t>(i / fileChannels);
                            break;
                        }
                result.nonfiniteSamples += bad;
            }
            fileFrames += got;
        }
        if (fileEnded)
        {
            // The plug-in still holds latencyFrames of the file: push them out with silence.
            const std::int64_t owed = fileFrames - result.frames;
            if (owed <= 0)
                break;
            got = static_cast<int>(std::min<std::int64_t>(owed + toDrop, setup.blockSize));
            std::fill(interleavedIn.begin(), interleavedIn.end(), 0.0f);
        }
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t c = 0; c < inputs; ++c)
        {
            const int source = c < setup.channelMap.size() ? setup.channelMap[c] : static_cast<int>(c);
            auto& run = inputRuns[c];
            if (source < 0 || static_cast<std::size_t>(source) >= fileChannels)
                std::fill(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
            else
                for (std::size_t i = 0; i < n; ++i)
                    run[i] = interleavedIn[i * fileChannels + static_cast<std::size_t>(source)];
        }
        if (setup.key != nullptr)
        {
            // The key frames for this block of the file; silence past the key's end, and after the
            // file's (the latency's tail).
            int keyGot = 0;
            while (!fileEnded && !keyEnded && keyGot < got)
            {
                const int more = setup.key->read(
                    interleavedKey.data() + static_cast<std::size_t>(keyGot) * keyWidth, got - keyGot);
                keyEnded = more == 0;
                keyGot += more;
            }
            result.keyNonfiniteSamples +=
                countNonfinite(interleavedKey.data(), static_cast<std::size_t>(keyGot) * keyWidth);
            if (!fileEnded)
            {
                result.keyFramesUsed += keyGot;
                result.keyPaddedFrames += got - keyGot;
            }
            for (std::size_t c = 0; c < keyWidth; ++c)
            {
                auto& run = keyRuns[c];
                for (std::size_t i = 0; i < static_cast<std::size_t>(keyGot); ++i)
                    run[i] = interleavedKey[i * keyWidth + c];
                std::fill(run.begin() + keyGot, run.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
            }
        }
        if (!fileEnded)
            pendingInput.insert(pendingInput.end(), interleavedIn.begin(),
                                interleavedIn.begin() + static_cast<std::ptrdiff_t>(n * fileChannels));

        // The last block of a file is usually short; hosts hand over short blocks the same way.
        engine.process(inputPointers.data(), outputPointers.data(), got, key, keyChannels);

        const auto dropped = static_cast<std::size_t>(std::min<std::int64_t>(toDrop, got));
        toDrop -= static_cast<std::int64_t>(dropped);
        const std::size_t emitted =
            std::min<std::size_t>(n - dropped, static_cast<std::size_t>(fileFrames - result.frames));
        if (emitted == 0)
            continue;
        for (std::size_t i = 0; i < emitted; ++i)
            for (std::size_t c = 0; c < outputs; ++c)
                interleavedOut[i * outputs + c] = outputRuns[c][dropped + i];

        if (setup.resampler != nullptr)
            setup.resampler->process(interleavedOut.data(), emitted, writeOut);
        else
            writeOut(interleavedOut.data(), emitted);

        metering.add(pendingInput.data(), interleavedOut.data(), static_cast<int>(emitted));
        if (inputLoudness != nullptr)
            inputLoudness->add(pendingInput.data(), emitted);
        if (outputLoudness != nullptr)
            outputLoudness->add(interleavedOut.data(), emitted);
        pendingInput.erase(pendingInput.begin(),
                           pendingInput.begin() + static_cast<std::ptrdiff_t>(emitted * fileChannels));

        result.frames += static_cast<std::int64_t>(emitted);
        progress.update(result.frames);
    }
    if (setup.resampler != nullptr)
        setup.resampler->flush(writeOut);
    if (setup.key != nullptr && !keyEnded)
        result.keyLonger = setup.key->read(interleavedKey.data(), 1) > 0;
    metering.finish();
    progress.finish();
    result.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
} // namespace dovrik::render
