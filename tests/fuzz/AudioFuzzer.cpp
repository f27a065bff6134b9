// Audio through a built plug-in: any float bit patterns, loud finite signals up to the largest
// float, host blocks of 0 to 65536 frames, any host values for all six parameters (NaN, infinities,
// outside 0..1, which the plug-in holds in range or ignores, so the settings are always legal ones),
// and switches of both bypasses. The property: finite input comes out finite, and after non-finite
// input the output is finite again from the next sub-block on, so any sub-block whose input, and
// whose predecessors' input back to the last non-finite sample's sub-block, is finite comes out
// finite.
#include "FuzzSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
constexpr int subBlock = 1024;
constexpr int maxFrames = 65536;

// The magnitude of a bit pattern's float, the largest finite float where that is an infinity or NaN.
float finiteMagnitude(std::uint32_t bits)
{
    const float magnitude = std::bit_cast<float>(bits & 0x7FFFFFFFu);
    return std::isfinite(magnitude) ? magnitude : std::numeric_limits<float>::max();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    auto plugin = dovrik_fuzz::load(data.ConsumeBool());
    constexpr double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0};
    plugin->open(data.PickValueInArray(rates), data.ConsumeIntegralInRange(0, maxFrames));
    const int channels = plugin->effect().numOutputs;

    // The bit patterns the input samples are drawn from, cycled.
    std::vector<std::uint32_t> patterns;
    for (int i = 0; i < 64 && data.remaining_bytes() > 0 && data.ConsumeBool(); ++i)
        patterns.push_back(data.ConsumeIntegral<std::uint32_t>());
    if (patterns.empty())
        patterns.push_back(std::bit_cast<std::uint32_t>(0.5f));

    std::vector<std::vector<float>> input(static_cast<std::size_t>(channels));
    std::vector<std::vector<float>> output(static_cast<std::size_t>(channels));
    std::size_t cursor = 0;
    for (int block = 0; block < 16 && data.remaining_bytes() > 0; ++block)
    {
        while (data.ConsumeBool())
        {
            const auto index = data.ConsumeIntegralInRange<VstInt32>(0, 5);
            plugin->setParameter(index, dovrik_fuzz::hostileFloat(data));
        }
        if (data.ConsumeProbability<float>() < 0.1f)
            plugin->dispatch(effSetBypass, 0, data.ConsumeBool() ? 1 : 0);

        const int frames = data.ConsumeBool() ? data.ConsumeIntegralInRange(0, 3 * subBlock)
                                              : data.ConsumeIntegralInRange(0, maxFrames);
        const bool inPlace = data.ConsumeBool();
        // A sine of 0.8, the drawn patterns (non-finite ones included), or a sine of any finite
        // amplitude up to the largest float, where the products of the gain stage overflow.
        const int kind = data.ConsumeIntegralInRange(0, 2);
        const bool hostile = kind == 1;
        const float amplitude = kind == 2 ? finiteMagnitude(data.ConsumeIntegral<std::uint32_t>()) : 0.8f;
        int lastNonFinite = -1;
        for (int c = 0; c < channels; ++c)
        {
            auto& run = input[static_cast<std::size_t>(c)];
            run.resize(static_cast<std::size_t>(frames));
            for (int i = 0; i < frames; ++i)
            {
                const float sample = hostile ? std::bit_cast<float>(patterns[cursor++ % patterns.size()])
                                             : amplitude * std::sin(0.01f * static_cast<float>(i + c));
                run[static_cast<std::size_t>(i)] = sample;
                if (!std::isfinite(sample))
                    lastNonFinite = std::max(lastNonFinite, i);
            }
            output[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(frames), 0.0f);
        }
        std::vector<float*> in;
        std::vector<float*> out;
        for (int c = 0; c < channels; ++c)
        {
            in.push_back(input[static_cast<std::size_t>(c)].data());
            out.push_back(inPlace ? input[static_cast<std::size_t>(c)].data()
                                  : output[static_cast<std::size_t>(c)].data());
        }
        plugin->processReplacing(in.data(), out.data(), frames);

        // The first sub-block after the one holding the last non-finite sample.
        const int cleanFrom = lastNonFinite < 0 ? 0 : (lastNonFinite / subBlock + 1) * subBlock;
        for (int c = 0; c < channels; ++c)
        {
            const float* result = out[static_cast<std::size_t>(c)];
            if (cleanFrom < frames &&
                !dovrik_fuzz::allFinite(result + cleanFrom, static_cast<std::size_t>(frames - cleanFrom)))
            {
                std::fprintf(stderr, "block %d of %d frames, %s input (amplitude %g), host values", block,
                             frames, hostile ? "drawn" : "sine", static_cast<double>(amplitude));
                for (VstInt32 i = 0; i < 6; ++i)
                    std::fprintf(stderr, " %g (%s)", plugin->getParameter(i),
                                 plugin->getString(effGetParamDisplay, i).c_str());
                std::fprintf(stderr, "\n");
                dovrik_fuzz::fail("finite output from the sub-block after the last non-finite input");
            }
        }
    }
    return 0;
}
