// The host's own bypass (effSetBypass) on each built plug-in: while it is on, the audio passes
// untouched and the plug-in's own Bypass parameter stays off; once it is off, the plug-in
// compresses again.
#include "DeliverableFixture.h"

#include <cmath>
#include <cstring>

using dovrik_host_test::Channels;
using dovrik_host_test::DeliverableTest;

namespace
{
constexpr int block = 1024;

double rms(const std::vector<float>& run, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(run[i]) * run[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}
} // namespace

class HostBypass : public DeliverableTest
{
protected:
    // Runs the signal through in blocks, into separate output buffers, and checks after each block
    // that the plug-in's own Bypass parameter still reads off.
    Channels process(Channels input)
    {
        Channels output(input.size(), std::vector<float>(input[0].size(), 0.0f));
        for (std::size_t at = 0; at < input[0].size(); at += block)
        {
            auto in = dovrik_host_test::runsAt(input, at);
            auto out = dovrik_host_test::runsAt(output, at);
            plugin->processReplacing(in.data(), out.data(), block);
            EXPECT_EQ(plugin->getParameter(5), 0.0f);
        }
        EXPECT_EQ(plugin->getString(effGetParamDisplay, 5), "Off");
        return output;
    }
};

TEST_P(HostBypass, passesTheInputUnchangedWhileOnAndCompressesAgainOnceOff)
{
    // A steady full-scale signal well above the default threshold of -20 dB.
    Channels loud(static_cast<std::size_t>(channels()), std::vector<float>(32 * block));
    for (auto& channel : loud)
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = i % 2 == 0 ? 0.9f : -0.9f;

    EXPECT_EQ(plugin->dispatch(effSetBypass, 0, 1), 1);
    const auto bypassed = process(loud);
    for (int c = 0; c < channels(); ++c)
        EXPECT_EQ(std::memcmp(bypassed[c].data(), loud[c].data(), loud[c].size() * sizeof(float)), 0)
            << "channel " << c;

    plugin->dispatch(effSetBypass, 0, 0);
    const auto compressed = process(loud);
    // The compressor starts from cleared memories and fades in; judge the second half.
    const std::size_t half = loud[0].size() / 2;
    for (int c = 0; c < channels(); ++c)
        EXPECT_LT(rms(compressed[c], half, loud[c].size()), 0.7 * rms(loud[c], half, loud[c].size()))
            << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, HostBypass, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
