// The dispatcher of a fresh instance of a built plug-in, from its first call on (effOpen may come
// late or never): any opcode, index, value and float, pointers that are null or point at memory of
// the size the interface gives that opcode, absurd sample rates and block sizes, mixed with
// parameter calls and audio. The editor's opcodes are left to the tests that give it a window.
#include "FuzzSupport.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

namespace
{
bool isEditorOpcode(VstInt32 opcode)
{
    return opcode >= effEditGetRect && opcode <= effEditIdle;
}

struct Buffers
{
    std::array<char, 1024> text{};
    std::vector<unsigned char> chunk;
    VstPinProperties pin{};
    VstSpeakerArrangement inputArrangement{};
    VstSpeakerArrangement outputArrangement{};
    VstSpeakerArrangement* arrangementSlots[2] = {};
    void* chunkSlot = nullptr;
    VstEvents events{};
};

// Audio in either precision (the double one too, which the wrapper offers though its flag says no),
// with outputs that may be null, shared with another channel or another channel's input.
template <typename Sample> void processIn(AEffect& effect, FuzzedDataProvider& data, int frames)
{
    const int channels = effect.numOutputs;
    std::vector<std::vector<Sample>> in(
        static_cast<std::size_t>(channels),
        std::vector<Sample>(static_cast<std::size_t>(std::max(frames, 0)), Sample(0.25)));
    auto out = in;
    std::vector<Sample*> inRuns;
    std::vector<Sample*> outRuns;
    for (int c = 0; c < channels; ++c)
    {
        inRuns.push_back(in[static_cast<std::size_t>(c)].data());
        outRuns.push_back(out[static_cast<std::size_t>(c)].data());
    }
    switch (data.ConsumeIntegralInRange(0, 4))
    {
    case 0:
        outRuns[0] = nullptr;
        break;
    case 1:
        outRuns.back() = outRuns[0];
        break;
    case 2:
        outRuns[0] = inRuns.back();
        break;
    case 3:
        outRuns = inRuns;
        break;
    default:
        break;
    }
    if constexpr (std::is_same_v<Sample, float>)
        effect.processReplacing(&effect, inRuns.data(), outRuns.data(), frames);
    else if (effect.processDoubleReplacing != nullptr)
        effect.processDoubleReplacing(&effect, inRuns.data(), outRuns.data(), frames);
}

void process(dovrik::vst2host::LoadedPlugin& plugin, FuzzedDataProvider& data)
{
    const int frames = data.ConsumeIntegralInRange(-2, 4096);
    if (data.ConsumeProbability<float>() < 0.8f)
        processIn<float>(plugin.effect(), data, frames);
    else
        processIn<double>(plugin.effect(), data, frames);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    auto plugin = dovrik_fuzz::load(data.ConsumeBool());
    Buffers buffers;

    for (int step = 0; step < 48 && data.remaining_bytes() > 0; ++step)
    {
        const int kind = data.ConsumeIntegralInRange(0, 9);
        if (kind == 8)
        {
            process(*plugin, data);
            continue;
        }
        if (kind == 9)
        {
            const VstInt32 index = data.ConsumeIntegralInRange<VstInt32>(-1, 7);
            if (data.ConsumeBool())
                plugin->setParameter(index, dovrik_fuzz::hostileFloat(data));
            else
                (void)plugin->getParameter(index);
            continue;
        }

        VstInt32 opcode = data.ConsumeIntegralInRange<VstInt32>(-2, 90);
        if (opcode == effClose || isEditorOpcode(opcode))
            opcode = effGetVstVersion;
        const VstInt32 index = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(-2, 8)
                                                  : data.ConsumeIntegral<VstInt32>();
        VstIntPtr value = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstIntPtr>(-2, 4096)
                                             : data.ConsumeIntegral<VstIntPtr>();
        const float opt = dovrik_fuzz::hostileFloat(data);
        void* ptr = nullptr;
        const bool givePointer = data.ConsumeBool();

        switch (opcode)
        {
        case effGetChunk:
            ptr = givePointer ? &buffers.chunkSlot : nullptr;
            break;
        case effSetChunk:
            buffers.chunk =
                data.ConsumeBytes<unsigned char>(data.ConsumeIntegralInRange<std::size_t>(0, 512));
            ptr = givePointer ? buffers.chunk.data() : nullptr;
            value = static_cast<VstIntPtr>(buffers.chunk.size());
            break;
        case effGetInputProperties:
        case effGetOutputProperties:
            ptr = givePointer ? &buffers.pin : nullptr;
            break;
        case effSetSpeakerArrangement:
        {
            for (auto* arrangement : {&buffers.inputArrangement, &buffers.outputArrangement})
            {
                arrangement->type = data.ConsumeIntegralInRange<VstInt32>(-2, 40);
                arrangement->numChannels = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(-1, 9)
                                                              : data.ConsumeIntegral<VstInt32>();
            }
            value = data.ConsumeBool() ? reinterpret_cast<VstIntPtr>(&buffers.inputArrangement) : 0;
            ptr = givePointer ? &buffers.outputArrangement : nullptr;
            break;
        }
        case effGetSpeakerArrangement:
            value = data.ConsumeBool() ? reinterpret_cast<VstIntPtr>(&buffers.arrangementSlots[0]) : 0;
            ptr = givePointer ? &buffers.arrangementSlots[1] : nullptr;
            break;
        case effProcessEvents:
            ptr = givePointer ? &buffers.events : nullptr;
            break;
        case effVendorSpecific:
            if (data.ConsumeBool())
            {
                // The content scale request, the one vendor call the wrapper acts on.
                plugin->dispatch(opcode, CCONST('P', 'r', 'e', 'S'), CCONST('A', 'e', 'C', 's'), nullptr,
                                 opt);
                continue;
            }
            ptr = givePointer ? buffers.text.data() : nullptr;
            break;
        default:
        {
            // Any other pointer is text or a text answer: a terminated buffer of the largest size.
            const auto text = data.ConsumeRandomLengthString(buffers.text.size() - 1);
            std::copy(text.begin(), text.end(), buffers.text.begin());
            buffers.text[text.size()] = '\0';
            ptr = givePointer ? buffers.text.data() : nullptr;
            break;
        }
        }
        plugin->dispatch(opcode, index, value, ptr, opt);
    }
    return 0;
}
