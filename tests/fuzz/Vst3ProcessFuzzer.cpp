// process() of the VST3 builds as a hostile host calls it: any setupProcessing (rates, block sizes),
// blocks of -2 to 65536 frames (beyond the announced maximum too), bus arrays and channel arrays
// null or short, shared and crossed buffers, parameter queues with any values (NaN, infinities,
// outside 0..1) and any number of points, any float bit patterns. The property: no crash, hang or
// sanitizer report, and, after non-finite input, finite output again from the sub-block after the
// last non-finite sample of every channel whose output the host can hear.
#include "Vst3FuzzSupport.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <vector>

namespace
{
using namespace Steinberg;
constexpr int subBlock = 1024;
constexpr int maxFrames = 65536;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool mono = data.ConsumeBool();
    const int channels = mono ? 1 : 2;
    auto instance = dovrik_fuzz::vst3Instance(mono);
    const auto ids = instance->parameterIds();

    constexpr double rates[] = {44100.0, 48000.0, 0.0, -1.0, 0.5, 1e12, 96000.0};
    constexpr int32 blocks[] = {512, 1, 0, -1, INT_MAX, 64, 4096};
    instance->setup(data.PickValueInArray(rates), data.PickValueInArray(blocks));
    instance->start(48000.0, data.ConsumeIntegralInRange<int32>(1, 8192));
    if (data.ConsumeBool())
        instance->component->setActive(false);

    std::vector<std::uint32_t> patterns;
    for (int i = 0; i < 32 && data.remaining_bytes() > 0 && data.ConsumeBool(); ++i)
        patterns.push_back(data.ConsumeIntegral<std::uint32_t>());
    if (patterns.empty())
        patterns.push_back(std::bit_cast<std::uint32_t>(0.5f));

    std::vector<std::vector<float>> input(2), output(2);
    std::size_t cursor = 0;
    vst3host::ParameterChanges outChanges;
    outChanges.queues.reserve(64);
    for (int block = 0; block < 8 && data.remaining_bytes() > 0; ++block)
    {
        vst3host::ParameterChanges changes;
        while (data.remaining_bytes() > 0 && data.ConsumeProbability<float>() < 0.4f)
        {
            const Vst::ParamID id = data.ConsumeBool()
                                        ? ids[data.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)]
                                        : data.ConsumeIntegral<Vst::ParamID>();
            const int points = data.ConsumeIntegralInRange(1, data.ConsumeBool() ? 3 : 200);
            for (int p = 0; p < points; ++p)
                changes.add(id, static_cast<double>(dovrik_fuzz::hostileFloat(data)),
                            data.ConsumeIntegral<int32>());
        }

        const int frames = data.ConsumeBool() ? data.ConsumeIntegralInRange(-2, 3 * subBlock)
                                              : data.ConsumeIntegralInRange(0, maxFrames);
        const int storage = std::max(frames, 1);
        const bool hostile = data.ConsumeBool();
        int lastNonFinite = -1;
        for (int c = 0; c < 2; ++c)
        {
            auto& run = input[static_cast<std::size_t>(c)];
            run.resize(static_cast<std::size_t>(storage));
            for (int i = 0; i < storage; ++i)
            {
                const float sample = hostile ? std::bit_cast<float>(patterns[cursor++ % patterns.size()])
                                             : 0.8f * std::sin(0.01f * static_cast<float>(i + c));
                run[static_cast<std::size_t>(i)] = sample;
                if (!std::isfinite(sample) && i < frames)
                    lastNonFinite = std::max(lastNonFinite, i);
            }
            output[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(storage), 0.0f);
        }

        // 0 separate, 1 in place, 2 outputs shared, 3 crossed, 4 an input null, 5 an output null.
        const int layout = data.ConsumeIntegralInRange(0, 5);
        float* in[2] = {input[0].data(), input[1].data()};
        float* out[2] = {output[0].data(), output[1].data()};
        if (layout == 1)
            std::copy(std::begin(in), std::end(in), std::begin(out));
        else if (layout == 2)
            out[1] = out[0];
        else if (layout == 3)
        {
            out[0] = in[1];
            out[1] = in[0];
        }
        else if (layout == 4)
            in[0] = nullptr;
        else if (layout == 5)
            out[channels - 1] = nullptr;

        Vst::AudioBusBuffers inBus{};
        Vst::AudioBusBuffers outBus{};
        inBus.numChannels =
            data.ConsumeProbability<float>() < 0.9f ? channels : data.ConsumeIntegralInRange(0, 3);
        outBus.numChannels =
            data.ConsumeProbability<float>() < 0.9f ? channels : data.ConsumeIntegralInRange(0, 3);
        // Channel arrays of four, so that a host claiming more channels still points into memory.
        float* inArray[4] = {in[0], in[1], nullptr, nullptr};
        float* outArray[4] = {out[0], out[1], nullptr, nullptr};
        inBus.channelBuffers32 = data.ConsumeProbability<float>() < 0.95f ? inArray : nullptr;
        outBus.channelBuffers32 = data.ConsumeProbability<float>() < 0.95f ? outArray : nullptr;
        Vst::ProcessData process;
        process.symbolicSampleSize =
            data.ConsumeProbability<float>() < 0.95f ? Vst::kSample32 : Vst::kSample64;
        process.numSamples = frames;
        process.numInputs = data.ConsumeProbability<float>() < 0.95f ? 1 : data.ConsumeIntegralInRange(-1, 1);
        process.numOutputs =
            data.ConsumeProbability<float>() < 0.95f ? 1 : data.ConsumeIntegralInRange(-1, 1);
        process.inputs = data.ConsumeProbability<float>() < 0.95f ? &inBus : nullptr;
        process.outputs = data.ConsumeProbability<float>() < 0.95f ? &outBus : nullptr;
        process.inputParameterChanges = data.ConsumeBool() ? &changes : nullptr;
        process.outputParameterChanges = data.ConsumeBool() ? &outChanges : nullptr;
        process.processContext = data.ConsumeBool() ? &instance->context : nullptr;
        instance->processor->process(process);

        // Only an ordinary call's output is judged: every channel of the output bus written by
        // the plug-in, the inputs it read all drawn above.
        const bool ordinary = process.symbolicSampleSize == Vst::kSample32 && process.numInputs == 1 &&
                              process.numOutputs == 1 && process.inputs != nullptr &&
                              process.outputs != nullptr && inBus.numChannels == channels &&
                              outBus.numChannels == channels && inBus.channelBuffers32 != nullptr &&
                              outBus.channelBuffers32 != nullptr && layout == 0 && frames > 0;
        const int cleanFrom = lastNonFinite < 0 ? 0 : (lastNonFinite / subBlock + 1) * subBlock;
        if (ordinary && cleanFrom < frames)
            for (int c = 0; c < channels; ++c)
                dovrik_fuzz::check(
                    dovrik_fuzz::allFinite(out[c] + cleanFrom, static_cast<std::size_t>(frames - cleanFrom)),
                    "finite output from the sub-block after the last non-finite input");
        outChanges.clear();
    }
    return 0;
}
