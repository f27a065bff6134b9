#include "Renderer.h"

#include <chrono>
#include <vector>

namespace dovrik::render
{
RenderResult renderStream(InputFile& in, OutputFile& out, vst2host::LoadedPlugin& plugin, int blockSize,
                          Metering& metering, ProgressBar& progress)
{
    const auto inputs = static_cast<std::size_t>(plugin.effect().numInputs);
    const auto outputs = static_cast<std::size_t>(plugin.effect().numOutputs);
    const auto block = static_cast<std::size_t>(blockSize);

    std::vector<float> interleavedIn(block * inputs);
    std::vector<float> interleavedOut(block * outputs);
    std::vector<std::vector<float>> inputRuns(inputs, std::vector<float>(block));
    std::vector<std::vector<float>> outputRuns(outputs, std::vector<float>(block));
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    for (auto& run : inputRuns)
        inputPointers.push_back(run.data());
    for (auto& run : outputRuns)
        outputPointers.push_back(run.data());

    RenderResult result;
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        const int got = in.read(interleavedIn.data(), blockSize);
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < inputs; ++c)
                inputRuns[c][i] = interleavedIn[i * inputs + c];

        // The last block of a file is usually short; hosts hand over short blocks the same way.
        plugin.processReplacing(inputPointers.data(), outputPointers.data(), got);

        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < outputs; ++c)
                interleavedOut[i * outputs + c] = outputRuns[c][i];
        out.write(interleavedOut.data(), got);
        metering.add(interleavedIn.data(), interleavedOut.data(), got);

        result.frames += got;
        progress.update(result.frames);
    }
    metering.finish();
    progress.finish();
    result.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
} // namespace dovrik::render
