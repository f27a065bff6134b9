// Calls a careless or hostile host makes, through the raw interface of each built plug-in: typed-in
// text that is unterminated, too long or not UTF-8, null buffers, odd audio pointers and frame
// counts, processing while suspended, absurd sample rates, speaker counts, scale factors and host
// values. Each is answered safely, and where audio comes out it is the audio a careful host gets.
#include "DeliverableFixture.h"
#include "EntryLibrary.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using dovrik_host_test::Channels;
using dovrik_host_test::DeliverableTest;

namespace
{
constexpr int hostBlock = 3000;
constexpr int blocks = 4;

VstIntPtr typeIn(dovrik::vst2host::LoadedPlugin& plugin, VstInt32 index, const std::string& text)
{
    return plugin.dispatch(effString2Parameter, index, 0, const_cast<char*>(text.c_str()));
}

bool sameBits(const float* a, const float* b, std::size_t n)
{
    return std::memcmp(a, b, n * sizeof(float)) == 0;
}

// The input of every block, and what a careful host (distinct outputs) gets for it.
struct Reference
{
    std::vector<Channels> inputs;
    std::vector<Channels> outputs;
};

Reference referenceRun(const char* path, int channels, const std::function<void(Channels&)>& prepareInput,
                       double rate = dovrik_host_test::testSampleRate)
{
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(path, error);
    EXPECT_NE(plugin, nullptr) << error;
    Reference reference;
    if (plugin == nullptr)
        return reference;
    plugin->open(rate, hostBlock);
    for (int b = 0; b < blocks; ++b)
    {
        auto input = dovrik_host_test::loudNoise(channels, hostBlock, 7000u + static_cast<std::uint32_t>(b));
        prepareInput(input);
        Channels output(input.size(), std::vector<float>(hostBlock));
        auto in = dovrik_host_test::runsAt(input);
        auto out = dovrik_host_test::runsAt(output);
        plugin->processReplacing(in.data(), out.data(), hostBlock);
        reference.inputs.push_back(input);
        reference.outputs.push_back(output);
    }
    return reference;
}

void noChange(Channels&) {}
} // namespace

class EntryGuard : public DeliverableTest
{
};

TEST_P(EntryGuard, refusesTypedTextThatIsUnboundedOrNotUtf8AndLeavesTheParameterAlone)
{
    const std::string refused[] = {
        "\xc0\x80 1234567890",          // overlong encoding of NUL
        "1\x80" + std::string(44, 'A'), // a lone continuation byte (Windows-1252's euro sign)
        std::string(10000, '1'),        // far beyond any limit of the interface
        "\x80",
        "4\xe2\x88",        // a sequence cut short by the terminator
        "\xed\xa0\x80 dB",  // a surrogate
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "\xff",
    };
    const float before = plugin->getParameter(1);
    for (const auto& text : refused)
    {
        EXPECT_EQ(typeIn(*plugin, 1, text), 0) << "text of " << text.size() << " bytes";
        EXPECT_EQ(plugin->getParameter(1), before);
    }
    EXPECT_EQ(plugin->dispatch(effString2Parameter, 1, 0, nullptr), 0);
    EXPECT_EQ(plugin->getParameter(1), before);

    // Text a host may send still reaches the parameter: the longest accepted length, and UTF-8 beyond
    // ASCII.
    EXPECT_EQ(typeIn(*plugin, 1, "-12" + std::string(252, ' ')), 1);
    EXPECT_EQ(plugin->getString(effGetParamDisplay, 1), "-12.0 dB");
    EXPECT_EQ(typeIn(*plugin, 1, "-6 dB \xe2\x80\x94"), 1);
    EXPECT_EQ(typeIn(*plugin, 0, "4:1"), 1);
    EXPECT_EQ(plugin->getString(effGetParamDisplay, 0), "4.0:1");
}

TEST_P(EntryGuard, answersZeroWhereTheHostGivesANullBuffer)
{
    const VstInt32 opcodes[] = {effGetChunk,
                                effGetInputProperties,
                                effGetOutputProperties,
                                effCanDo,
                                effEditGetRect,
                                effGetParamDisplay,
                                effGetParamName,
                                effGetParamLabel,
                                effGetEffectName,
                                effGetVendorString,
                                effGetProductString,
                                effGetProgramNameIndexed,
                                effGetSpeakerArrangement,
                                effSetProgramName,
                                effGetProgramName};
    for (const VstInt32 opcode : opcodes)
        EXPECT_EQ(plugin->dispatch(opcode, 0, 0, nullptr), 0) << "opcode " << opcode;

    // The speaker query writes through both of its pointers.
    VstSpeakerArrangement* arrangement = nullptr;
    EXPECT_EQ(plugin->dispatch(effGetSpeakerArrangement, 0, 0, &arrangement), 0);
    EXPECT_EQ(
        plugin->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&arrangement), nullptr), 0);

    // And an unterminated capability query is no query.
    std::array<char, 300> unterminated;
    unterminated.fill('b');
    EXPECT_EQ(plugin->dispatch(effCanDo, 0, 0, unterminated.data()), 0);
    EXPECT_EQ(plugin->dispatch(effCanDo, 0, 0, const_cast<char*>("bypass")), 1);
}

// Odd output and input pointers, with blocks longer than twice the declared block size (or any block
// after a declared size of 0): each channel the host can hear carries what a careful host gets.
TEST_P(EntryGuard, givesCarefulHostAudioForNullRepeatedOrCrossedPointersAndLongBlocks)
{
    struct Case
    {
        const char* name;
        bool stereoOnly;
        std::function<void(Channels&)> prepareReference; // what the plug-in hears
        // Builds the host's pointers from the input and the output buffers; returns, for each output
        // buffer to check, (buffer, reference channel).
        std::function<std::vector<std::pair<float*, int>>(Channels& in, Channels& out,
                                                          std::vector<float*>& inPtrs,
                                                          std::vector<float*>& outPtrs, bool& nullInputs)>
            wire;
    };
    const int last = channels() - 1;
    const Case cases[] = {
        {"null output", false, noChange,
         [last](Channels&, Channels& out, std::vector<float*>&, std::vector<float*>& o, bool&)
         {
             o[static_cast<std::size_t>(last)] = nullptr;
             std::vector<std::pair<float*, int>> checks;
             for (int c = 0; c < last; ++c)
                 checks.emplace_back(out[static_cast<std::size_t>(c)].data(), c);
             return checks;
         }},
        {"one output buffer for both channels", true, noChange,
         [](Channels&, Channels& out, std::vector<float*>&, std::vector<float*>& o, bool&)
         {
             o[1] = o[0];
             return std::vector<std::pair<float*, int>>{{out[0].data(), 1}};
         }},
        {"output 0 is input 1", true, noChange,
         [](Channels& in, Channels& out, std::vector<float*>&, std::vector<float*>& o, bool&)
         {
             o[0] = in[1].data();
             return std::vector<std::pair<float*, int>>{{in[1].data(), 0}, {out[1].data(), 1}};
         }},
        {"no input array", false,
         [](Channels& input)
         {
             for (auto& c : input)
                 std::fill(c.begin(), c.end(), 0.0f);
         },
         [](Channels&, Channels& out, std::vector<float*>&, std::vector<float*>&, bool& nullInputs)
         {
             nullInputs = true;
             std::vector<std::pair<float*, int>> checks;
             for (std::size_t c = 0; c < out.size(); ++c)
                 checks.emplace_back(out[c].data(), static_cast<int>(c));
             return checks;
         }},
        {"null input 0", false, [](Channels& input) { std::fill(input[0].begin(), input[0].end(), 0.0f); },
         [](Channels&, Channels& out, std::vector<float*>& i, std::vector<float*>&, bool&)
         {
             i[0] = nullptr;
             std::vector<std::pair<float*, int>> checks;
             for (std::size_t c = 0; c < out.size(); ++c)
                 checks.emplace_back(out[c].data(), static_cast<int>(c));
             return checks;
         }},
    };

    for (const int declaredBlock : {64, 0})
        for (const auto& testCase : cases)
        {
            if (testCase.stereoOnly && channels() < 2)
                continue;
            SCOPED_TRACE(std::string(testCase.name) + ", declared block size " +
                         std::to_string(declaredBlock));
            const auto reference = referenceRun(GetParam().path, channels(), testCase.prepareReference);
            ASSERT_EQ(reference.outputs.size(), static_cast<std::size_t>(blocks));

            auto odd = dovrik_host_test::loadAndOpen(GetParam().path);
            ASSERT_NE(odd, nullptr);
            odd->open(dovrik_host_test::testSampleRate, declaredBlock);
            for (int b = 0; b < blocks; ++b)
            {
                auto input =
                    dovrik_host_test::loudNoise(channels(), hostBlock, 7000u + static_cast<std::uint32_t>(b));
                Channels output(input.size(), std::vector<float>(hostBlock, 0.0f));
                auto inPtrs = dovrik_host_test::runsAt(input);
                auto outPtrs = dovrik_host_test::runsAt(output);
                bool nullInputs = false;
                const auto checks = testCase.wire(input, output, inPtrs, outPtrs, nullInputs);
                odd->processReplacing(nullInputs ? nullptr : inPtrs.data(), outPtrs.data(), hostBlock);
                for (const auto& [buffer, channel] : checks)
                    EXPECT_TRUE(sameBits(
                        buffer,
                        reference.outputs[static_cast<std::size_t>(b)][static_cast<std::size_t>(channel)]
                            .data(),
                        hostBlock))
                        << "block " << b << ", channel " << channel;
            }
        }
}

TEST_P(EntryGuard, writesSilenceWhileSuspendedAndIgnoresFrameCountsBelowOne)
{
    auto input = dovrik_host_test::loudNoise(channels(), 512);
    Channels output(input.size(), std::vector<float>(512, 0.5f));
    auto in = dovrik_host_test::runsAt(input);
    auto out = dovrik_host_test::runsAt(output);
    plugin->processReplacing(in.data(), out.data(), 512);

    for (auto& channel : output)
        std::fill(channel.begin(), channel.end(), 0.5f);
    plugin->processReplacing(in.data(), out.data(), 0);
    plugin->processReplacing(in.data(), out.data(), -512);
    plugin->processReplacing(in.data(), nullptr, 512);
    for (const auto& channel : output)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.5f), 512);

    plugin->suspend();
    plugin->processReplacing(in.data(), out.data(), 512);
    for (const auto& channel : output)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0f), 512);

    plugin->open(dovrik_host_test::testSampleRate, 512);
    plugin->processReplacing(in.data(), out.data(), 512);
    EXPECT_NE(std::count(output[0].begin(), output[0].end(), 0.0f), 512);
}

TEST_P(EntryGuard, keepsItsSampleRateWhenTheHostSendsAnAbsurdOne)
{
    const auto reference = referenceRun(GetParam().path, channels(), noChange);
    const float absurd[] = {0.0f,
                            -44100.0f,
                            0.5f,
                            1.0e9f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    for (const float rate : absurd)
    {
        SCOPED_TRACE(rate);
        auto loaded = dovrik_host_test::loadAndOpen(GetParam().path);
        ASSERT_NE(loaded, nullptr);
        loaded->suspend();
        EXPECT_EQ(loaded->dispatch(effSetSampleRate, 0, 0, nullptr, rate), 0);
        loaded->dispatch(effMainsChanged, 0, 1);
        EXPECT_EQ(loaded->dispatch(effGetTailSize), 0);
        for (int b = 0; b < blocks; ++b)
        {
            auto input = reference.inputs[static_cast<std::size_t>(b)];
            Channels output(input.size(), std::vector<float>(hostBlock));
            auto in = dovrik_host_test::runsAt(input);
            auto out = dovrik_host_test::runsAt(output);
            loaded->processReplacing(in.data(), out.data(), hostBlock);
            for (int c = 0; c < channels(); ++c)
                EXPECT_TRUE(sameBits(
                    output[static_cast<std::size_t>(c)].data(),
                    reference.outputs[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)].data(),
                    hostBlock));
        }
    }
}

TEST_P(EntryGuard, refusesAbsurdSpeakerCountsScaleFactorsAndHostValuesAndHoldsOthersInRange)
{
    VstSpeakerArrangement huge{};
    huge.type = 12345; // no arrangement the interface names: read as that many discrete channels
    huge.numChannels = 1 << 30;
    EXPECT_EQ(plugin->dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&huge), &huge), 0);

    const VstInt32 preS = CCONST('P', 'r', 'e', 'S');
    const VstIntPtr aeCs = CCONST('A', 'e', 'C', 's');
    for (const float scale : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              0.0f, -2.0f, 1.0e30f})
        EXPECT_EQ(plugin->dispatch(effVendorSpecific, preS, aeCs, nullptr, scale), 0) << scale;
    EXPECT_EQ(plugin->dispatch(effVendorSpecific, preS, aeCs, nullptr, 2.0f), 1);

    plugin->setParameter(0, 0.75f);
    for (const float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
        plugin->setParameter(0, value);
    EXPECT_EQ(plugin->getParameter(0), 0.75f);

    // Beyond 0..1 a host value is held at the nearer end.
    plugin->setParameter(4, 3.9e21f);
    EXPECT_EQ(plugin->getParameter(4), 1.0f);
    plugin->setParameter(0, -2.0f);
    EXPECT_EQ(plugin->getParameter(0), 0.0f);
}

namespace
{
using Library = dovrik_test::EntryLibrary;

VstIntPtr VSTCALLBACK plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The Linux libraries also export the interface's old entry name, "main", which some hosts still
// look for; the Windows DLLs export only VSTPluginMain.
#if defined(_WIN32)
const char* const entryNames[] = {"VSTPluginMain"};
#else
const char* const entryNames[] = {"VSTPluginMain", "main"};
#endif
} // namespace

TEST_P(EntryGuard, handsOutTheGuardedEffectUnderEachEntryName)
{
    const Library library(GetParam().path);
    ASSERT_TRUE(library.isOpen());
    for (const char* name : entryNames)
    {
        SCOPED_TRACE(name);
        const auto entry = library.entry(name);
        ASSERT_NE(entry, nullptr);
        AEffect* effect = entry(&plainHost);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->dispatcher(effect, effString2Parameter, 1, 0, const_cast<char*>("1\x80"), 0.0f), 0);
        EXPECT_EQ(effect->dispatcher(effect, effGetChunk, 0, 0, nullptr, 0.0f), 0);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, EntryGuard, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
