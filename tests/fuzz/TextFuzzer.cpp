// Typed-in text (effString2Parameter) and every text answer of a built plug-in, with any bytes and
// any index. Text is handed over terminated, as the interface has it; answers go into buffers of the
// sizes hosts give (64 bytes for the parameter texts, which the interface sets at 8 but no host
// keeps to). After any call every parameter reads as a host value in 0..1.
#include "FuzzSupport.h"

#include <array>
#include <vector>

namespace
{
VstInt32 anyIndex(FuzzedDataProvider& data)
{
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(-2, 8)
                              : data.ConsumeIntegral<VstInt32>();
}

void readAnswer(dovrik::vst2host::LoadedPlugin& plugin, VstInt32 opcode, VstInt32 index, std::size_t capacity)
{
    // Exactly capacity bytes on the heap, so that a longer answer shows as an overflow.
    std::vector<char> buffer(capacity, '\x55');
    plugin.dispatch(opcode, index, 0, buffer.data());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // One open instance of each deliverable for the whole run (a fresh one per input would cost
    // more than the input itself), set back to the defaults before each input.
    static const auto instances = []
    {
        std::array<std::unique_ptr<dovrik::vst2host::LoadedPlugin>, 2> loaded{dovrik_fuzz::load(false),
                                                                              dovrik_fuzz::load(true)};
        for (auto& instance : loaded)
            instance->open(44100.0, 512);
        return loaded;
    }();
    static const auto defaults = [&]
    {
        std::array<float, 6> values{};
        for (VstInt32 i = 0; i < 6; ++i)
            values[static_cast<std::size_t>(i)] = instances[0]->getParameter(i);
        return values;
    }();
    auto& plugin = instances[data.ConsumeBool() ? 1 : 0];
    for (VstInt32 i = 0; i < 6; ++i)
        plugin->setParameter(i, defaults[static_cast<std::size_t>(i)]);

    for (int step = 0; step < 32 && data.remaining_bytes() > 0; ++step)
    {
        const VstInt32 index = anyIndex(data);
        switch (data.ConsumeIntegralInRange(0, 7))
        {
        case 0:
        case 1:
        case 2:
        {
            const auto text = data.ConsumeRandomLengthString(400);
            plugin->dispatch(effString2Parameter, index, 0, const_cast<char*>(text.c_str()));
            break;
        }
        case 3:
            readAnswer(*plugin, effGetParamDisplay, index, 64);
            break;
        case 4:
            readAnswer(*plugin, effGetParamName, index, 64);
            readAnswer(*plugin, effGetParamLabel, index, 64);
            break;
        case 5:
            readAnswer(*plugin, effGetEffectName, index, kVstMaxEffectNameLen);
            readAnswer(*plugin, effGetVendorString, index, kVstMaxVendorStrLen);
            readAnswer(*plugin, effGetProductString, index, kVstMaxProductStrLen);
            readAnswer(*plugin, effGetProgramNameIndexed, index, kVstMaxProgNameLen + 1);
            readAnswer(*plugin, effGetProgramName, index, kVstMaxProgNameLen + 1);
            break;
        case 6:
        {
            // The text of any host value, as some hosts ask for it (effVendorSpecific with
            // effGetParamDisplay as its index; their buffer holds 256 bytes).
            std::vector<char> buffer(256, '\x55');
            plugin->dispatch(effVendorSpecific, effGetParamDisplay, index, buffer.data(),
                             dovrik_fuzz::hostileFloat(data));
            break;
        }
        default:
            plugin->setParameter(index, dovrik_fuzz::hostileFloat(data));
            break;
        }
        for (VstInt32 i = 0; i < 6; ++i)
        {
            const float value = plugin->getParameter(i);
            dovrik_fuzz::check(value >= 0.0f && value <= 1.0f,
                               "every parameter reads as a host value in 0..1");
        }
    }
    return 0;
}
