// The state reader (effSetChunk) of a built plug-in on any bytes, whole-bank and single-program
// chunks alike. Whatever it was given, every parameter reads as a host value in 0..1 afterwards,
// the saved chunk can be given back, and a block of moderate audio comes out finite.
#include "FuzzSupport.h"

#include <array>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool mono = data.ConsumeBool();
    const VstInt32 programOnly = data.ConsumeBool() ? 1 : 0;
    const auto chunk = data.ConsumeRemainingBytes<unsigned char>();

    // One open instance of each deliverable for the whole run, set back to the defaults before each
    // input: a fresh one would cost more than the input itself.
    static const auto instances = []
    {
        std::array<std::unique_ptr<dovrik::vst2host::LoadedPlugin>, 2> loaded{dovrik_fuzz::load(false),
                                                                              dovrik_fuzz::load(true)};
        for (auto& instance : loaded)
            instance->open(48000.0, 512);
        return loaded;
    }();
    static const auto defaults = [&]
    {
        std::array<float, 6> values{};
        for (VstInt32 i = 0; i < 6; ++i)
            values[static_cast<std::size_t>(i)] = instances[0]->getParameter(i);
        return values;
    }();
    auto& plugin = instances[mono ? 1 : 0];
    for (VstInt32 i = 0; i < 6; ++i)
        plugin->setParameter(i, defaults[static_cast<std::size_t>(i)]);
    plugin->dispatch(effMainsChanged, 0, 0); // a fresh start for the audio below
    plugin->dispatch(effMainsChanged, 0, 1);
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
