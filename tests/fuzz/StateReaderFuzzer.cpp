// The state reader (effSetChunk) of a built plug-in on any bytes, whole-bank and single-program
// chunks alike. Whatever it was given, every parameter reads as a host value in 0..1 afterwards,
// the saved chunk can be given back, and a block of moderate audio comes out finite.
#include "FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool mono = data.ConsumeBool();
    const VstInt32 programOnly = data.ConsumeBool() ? 1 : 0;
    const auto chunk = data.ConsumeRemainingBytes<unsigned char>();

    auto plugin = dovrik_fuzz::load(mono);
    plugin->open(48000.0, 512);
    plugin->setChunk(chunk.data(), chunk.size(), programOnly);

    for (VstInt32 i = 0; i < plugin->effect().numParams; ++i)
    {
        const float value = plugin->getParameter(i);
        dovrik_fuzz::check(value >= 0.0f && value <= 1.0f, "a restored host value lies in 0..1");
        (void)plugin->getString(effGetParamDisplay, i);
    }
    const auto saved = plugin->getChunk(programOnly);
    plugin->setChunk(saved.data(), saved.size(), programOnly);

    constexpr int frames = 512;
    const int channels = plugin->effect().numOutputs;
    std::vector<std::vector<float>> audio(static_cast<std::size_t>(channels), std::vector<float>(frames));
    std::vector<float*> runs;
    for (auto& run : audio)
    {
        for (int i = 0; i < frames; ++i)
            run[static_cast<std::size_t>(i)] = (i % 64 < 32 ? 0.8f : -0.8f);
        runs.push_back(run.data());
    }
    plugin->processReplacing(runs.data(), runs.data(), frames);
    for (const auto& run : audio)
        dovrik_fuzz::check(dovrik_fuzz::allFinite(run.data(), run.size()),
                           "finite audio after a restored state");
    return 0;
}
