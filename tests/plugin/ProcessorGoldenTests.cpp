// The processor's output pinned bit for bit for a fixed signal and a fixed sequence of host
// blocks with a bypass switch each way, in both builds. A deliberate change to the signal path
// prints fresh values with DOVRIK_PRINT_GOLDEN=1 (see Golden.h); review them before pasting.
#include "Golden.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace dovrik;
using namespace dovrik_test;

// Every 100th sample of each processed channel, channel 0 first, over 1400 samples: 600
// compressed, a switch to dry over 300, 200 dry, a switch back over 300.
std::vector<float> goldenRun(const Identity& identity)
{
    DovrikCompressorAudioProcessor processor(identity);
    setNonDefaultControls(processor);
    auto signal = testSignal(1400, 42);
    const struct
    {
        int length;
        float bypass;
    } blocks[] = {{600, 0.0f}, {300, 1.0f}, {200, 1.0f}, {300, 0.0f}};
    int start = 0;
    for (const auto& block : blocks)
    {
        processor.setHostValue(bypassIndex, block.bypass);
        processHostBlock(processor, signal, start, block.length);
        start += block.length;
    }
    std::vector<float> picked;
    for (int c = 0; c < identity.numChannels; ++c)
        for (std::size_t i = 50; i < 1400; i += 100)
            picked.push_back(signal[static_cast<std::size_t>(c)][i]);
    return picked;
}

constexpr std::uint32_t stereoGolden[] = {
    0x3D241D9E, 0x3EA6FD4C, 0x3F3C24FB, 0x3F8138D5, 0x3F62701D, 0x3EC1CD3D, 0xBEB763C3,
    0xBF48515C, 0xBF4D62CB, 0xBF2A3900, 0xBF00FDC1, 0xBE63CE55, 0x3E9D06E5, 0x3F879F14,
    0xBD90FAD3, 0xBEE765B9, 0xBF12E882, 0x3D5FF184, 0x3F86D49D, 0x3FACD561, 0x3EDD63C2,
    0xBF217A0C, 0xBF54E194, 0xBEE48719, 0x3E059806, 0x3F4E971F, 0x3F8A3869, 0x3E8FA4DA,
};
constexpr std::uint32_t monoGolden[] = {
    0x3D241D9E, 0x3EA6FD4C, 0x3F3C476F, 0x3F845102, 0x3F72A5F6, 0x3EDA5E6C, 0xBED62196,
    0xBF6A5B31, 0xBF61CAF4, 0xBF2A3900, 0xBF00FDC1, 0xBE7F9786, 0x3ECE7340, 0x3FC9671F,
};

TEST(ProcessorGolden, StereoOutputMatchesThePinnedSamples)
{
    expectGolden("stereoGolden", goldenRun(stereoIdentity), stereoGolden);
}

TEST(ProcessorGolden, MonoOutputMatchesThePinnedSamples)
{
    expectGolden("monoGolden", goldenRun(monoIdentity), monoGolden);
}
} // namespace
