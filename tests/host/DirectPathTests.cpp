// The guard's direct path for ordinary process calls, seen from the host: the framework's wrapper
// still makes the first call after every resume (it asks the host for its process level there), and
// the host's bypass passes the input through whether the host processes in place or not.
#include "DeliverableFixture.h"

#include <cstring>

using dovrik_host_test::Channels;
using dovrik_host_test::DeliverableTest;

namespace
{
constexpr int block = 256;
} // namespace

class DirectPath : public DeliverableTest
{
protected:
    void processSeparately()
    {
        auto input = dovrik_host_test::loudNoise(channels(), block);
        Channels output(input.size(), std::vector<float>(block, 0.25f));
        auto in = dovrik_host_test::runsAt(input);
        auto out = dovrik_host_test::runsAt(output);
        plugin->processReplacing(in.data(), out.data(), block);
    }
};

TEST_P(DirectPath, leavesTheFirstCallAfterEveryResumeToTheWrapper)
{
    for (int resume = 0; resume < 3; ++resume)
    {
        SCOPED_TRACE(resume);
        plugin->clearHostCalls();
        processSeparately();
        EXPECT_EQ(plugin->countHostCalls(audioMasterGetCurrentProcessLevel), 1u);
        plugin->clearHostCalls();
        for (int b = 0; b < 4; ++b)
            processSeparately();
        EXPECT_EQ(plugin->countHostCalls(audioMasterGetCurrentProcessLevel), 0u);
        plugin->suspend();
        plugin->dispatch(effMainsChanged, 0, 1);
    }
}

TEST_P(DirectPath, passesTheInputThroughUnderTheHostsBypassInPlaceOrNot)
{
    processSeparately(); // the wrapper's first call
    ASSERT_EQ(plugin->dispatch(effSetBypass, 0, 1), 1);
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        const auto input = dovrik_host_test::loudNoise(channels(), block, 99u);
        Channels buffers = input;
        Channels output(input.size(), std::vector<float>(block, 0.25f));
        auto in = dovrik_host_test::runsAt(buffers);
        auto out = dovrik_host_test::runsAt(output);
        plugin->processReplacing(in.data(), inPlace ? in.data() : out.data(), block);
        const Channels& heard = inPlace ? buffers : output;
        for (int c = 0; c < channels(); ++c)
            EXPECT_EQ(std::memcmp(heard[static_cast<std::size_t>(c)].data(),
                                  input[static_cast<std::size_t>(c)].data(), block * sizeof(float)),
                      0)
                << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, DirectPath, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
