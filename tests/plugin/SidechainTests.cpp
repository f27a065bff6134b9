// The core's key input: for every way a host hands a key over (or none), the output and meters
// against a compressor fed directly the key the detector should hear; the switch Off giving exactly
// the build without a key; a copy of the input as the key giving exactly the unkeyed path through
// bypass switches and long blocks; and the switch in the saved state.
#include "ChunkFixtures.h"
#include "PluginCore.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace dovrik;
using namespace dovrik_test;
namespace fixtures = dovrik_chunk_fixtures;

constexpr int announcedBlock = 512;

// A key unlike the input: loud bursts of 50 ms with quiet gaps between them.
Channels keySignal(int length)
{
    Channels key = testSignal(length, 99);
    for (auto& channel : key)
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] *= (i / 2400) % 2 == 0 ? 4.0f : 0.01f;
    return key;
}

void setControls(PluginCore& core)
{
    core.setHostValue(ratioIndex, 0.9f);
    core.setHostValue(thresholdIndex, 0.3f);
    core.setHostValue(attackIndex, 0.15f);
    core.setHostValue(releaseIndex, 0.3f);
    core.setHostValue(makeupGainIndex, 0.6f);
}

// How a case hands the key over.
enum class KeyLayout
{
    noKey,             // a null key pointer
    noChannels,        // a key pointer with zero channels
    nullRuns,          // every run null
    separate,          // the build's channel count, runs of their own
    mono,              // one channel
    threeChannels,     // more than the build has
    secondNull,        // two channels, the second run null
    outputInPlace,     // processing in place, the key one channel: the first output (= input) run
    overlappingOutput, // the first key run starts three samples into the first output run
    nonFinite,         // runs of their own with NaNs and infinities among the samples
};

struct KeyCase
{
    const char* what;
    bool switchOn;
    KeyLayout layout;
    int n;
    bool refused;
};

// The key the detector should hear, per channel of the build: a key channel, or silence (empty).
struct Heard
{
    bool keyed = true;
    int channel[2] = {-1, -1}; // key channel heard, -1: silence; for outputInPlace: the input
};

Heard heardFor(KeyLayout layout, int channels)
{
    Heard h;
    switch (layout)
    {
    case KeyLayout::noKey:
    case KeyLayout::noChannels:
    case KeyLayout::nullRuns:
        break;
    case KeyLayout::separate:
    case KeyLayout::threeChannels:
    case KeyLayout::overlappingOutput:
    case KeyLayout::nonFinite:
        h.channel[0] = 0;
        h.channel[1] = 1;
        break;
    case KeyLayout::mono:
    case KeyLayout::outputInPlace:
        h.channel[0] = 0;
        h.channel[1] = 0;
        break;
    case KeyLayout::secondNull:
        h.channel[0] = 0;
        break;
    }
    if (channels == 1)
        h.channel[1] = -1;
    return h;
}

class SidechainKey : public testing::TestWithParam<const Identity*>
{
protected:
    int channels() const { return GetParam()->numChannels; }
};

TEST_P(SidechainKey, feedsTheDetectorTheKeyEachLayoutGives)
{
    const KeyCase cases[] = {
        {"switch Off, a key there", false, KeyLayout::separate, 512, false},
        {"switch Off, a key aliasing the output", false, KeyLayout::outputInPlace, 512, false},
        {"no key pointer", true, KeyLayout::noKey, 512, false},
        {"no key channels", true, KeyLayout::noChannels, 512, false},
        {"null key runs", true, KeyLayout::nullRuns, 512, false},
        {"a key of the build's channels", true, KeyLayout::separate, 512, false},
        {"a mono key", true, KeyLayout::mono, 512, false},
        {"three key channels", true, KeyLayout::threeChannels, 512, false},
        {"a null second key run", true, KeyLayout::secondNull, 512, false},
        {"the key the in-place output run", true, KeyLayout::outputInPlace, 512, false},
        {"a key run partly overlapping an output", true, KeyLayout::overlappingOutput, 300, false},
        {"NaNs and infinities in the key", true, KeyLayout::nonFinite, 512, false},
        {"a silent key over a block beyond the announced maximum", true, KeyLayout::noKey, 3000, false},
        {"a key of its own over a block beyond the announced maximum", true, KeyLayout::separate, 3000,
         false},
        {"an aliased key beyond the scratch", true, KeyLayout::outputInPlace, 2000, true},
        {"a single sample", true, KeyLayout::mono, 1, false},
    };
    const int build = channels();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<std::size_t>(c.n);
        const Channels in = testSignal(c.n);
        Channels key = keySignal(c.n);
        key.push_back(std::vector<float>(n, 1000.0f)); // a third channel, never to be heard
        if (c.layout == KeyLayout::nonFinite)
            for (std::size_t i = 0; i < n; i += 7)
                key[i % 2][i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                           : std::numeric_limits<float>::infinity();

        // Every run in one arena: inputs, outputs, three key runs, each with room to spare.
        const std::size_t stride = n + 16;
        std::vector<float> arena(7 * stride, -7.0f);
        const auto run = [&](int i) { return arena.data() + static_cast<std::size_t>(i) * stride; };
        const bool inPlace = c.layout == KeyLayout::outputInPlace;
        for (int ch = 0; ch < 2; ++ch)
            std::copy(in[static_cast<std::size_t>(ch)].begin(), in[static_cast<std::size_t>(ch)].end(),
                      run(ch));
        for (int k = 0; k < 3; ++k)
            std::copy(key[static_cast<std::size_t>(k)].begin(), key[static_cast<std::size_t>(k)].end(),
                      run(4 + k));
        float* outputs[2] = {inPlace ? run(0) : run(2), inPlace ? run(1) : run(3)};
        const float* inputs[2] = {run(0), run(1)};
        const float* keyRuns[3] = {run(4), run(5), run(6)};
        int keyChannels = build;
        const float* const* keyArray = keyRuns;
        switch (c.layout)
        {
        case KeyLayout::noKey:
            keyArray = nullptr;
            break;
        case KeyLayout::noChannels:
            keyChannels = 0;
            break;
        case KeyLayout::nullRuns:
            keyRuns[0] = keyRuns[1] = nullptr;
            keyChannels = 2;
            break;
        case KeyLayout::mono:
            keyChannels = 1;
            break;
        case KeyLayout::threeChannels:
            keyChannels = 3;
            break;
        case KeyLayout::secondNull:
            keyRuns[1] = nullptr;
            keyChannels = 2;
            break;
        case KeyLayout::outputInPlace:
            keyRuns[0] = outputs[0];
            keyChannels = 1;
            break;
        case KeyLayout::overlappingOutput:
            std::copy(key[0].begin(), key[0].end(), outputs[0] + 3);
            keyRuns[0] = outputs[0] + 3;
            break;
        case KeyLayout::separate:
        case KeyLayout::nonFinite:
            break;
        }

        PluginCore core(*GetParam());
        core.prepare(48000.0, announcedBlock);
        setControls(core);
        core.setSidechain(c.switchOn);
        const bool accepted = core.process(inputs, outputs, c.n, keyArray, keyChannels);

        std::vector<float> got[2];
        for (int ch = 0; ch < build; ++ch)
            got[ch].assign(outputs[ch], outputs[ch] + n);
        if (c.refused)
        {
            EXPECT_FALSE(accepted);
            for (int ch = 0; ch < build; ++ch)
                for (const float y : got[ch])
                    ASSERT_EQ(bitsOf(y), 0u);
            continue;
        }
        EXPECT_TRUE(accepted);

        // The same controls on a compressor of its own, fed the key the detector should hear, in the
        // sub-blocks the block processing cuts.
        Heard heard = heardFor(c.layout, build);
        heard.keyed = c.switchOn;
        const Channels& heardSource = c.layout == KeyLayout::outputInPlace ? in : key;
        const std::vector<float> silence(n, 0.0f);
        dovrik_compressor::Compressor_wrapper expected(48000.0f, build);
        for (int i = 0; i < numControls; ++i)
            expected.setControlDirect(i, core.compressor->getControl(i));
        Channels want(2, std::vector<float>(n));
        for (int start = 0; start < c.n; start += maxSubBlock)
        {
            const int len = std::min(maxSubBlock, c.n - start);
            const auto s = static_cast<std::size_t>(start);
            const float* x[2] = {in[0].data() + s, in[1].data() + s};
            float* y[2] = {want[0].data() + s, want[1].data() + s};
            const float* k[2]{};
            for (int ch = 0; ch < build; ++ch)
                k[ch] = (heard.channel[ch] < 0 ? silence
                                               : heardSource[static_cast<std::size_t>(heard.channel[ch])])
                            .data() +
                        s;
            expected.computeKeyed(len, x, heard.keyed ? k : nullptr, y);
        }
        for (int ch = 0; ch < build; ++ch)
            for (std::size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(bitsOf(got[ch][i]), bitsOf(want[static_cast<std::size_t>(ch)][i]))
                    << "channel " << ch << " sample " << i;
                ASSERT_TRUE(std::isfinite(got[ch][i]));
            }
        EXPECT_EQ(bitsOf(core.meter(0)), bitsOf(expected.getMeter(0)));
        EXPECT_EQ(bitsOf(core.meter(1)), bitsOf(expected.getMeter(1)));
        const bool arriving = c.switchOn && c.layout != KeyLayout::noKey &&
                              c.layout != KeyLayout::noChannels && c.layout != KeyLayout::nullRuns;
        EXPECT_EQ(core.keyArriving(), arriving);
    }
}

// The key changes what the detector hears: the keyed output is not the unkeyed one.
TEST_P(SidechainKey, compressesAfterTheKeyRatherThanTheInput)
{
    const int n = 4800;
    const Channels in = testSignal(n);
    const Channels key = keySignal(n);
    Channels keyed = in;
    Channels plain = in;
    PluginCore a(*GetParam());
    PluginCore b(*GetParam());
    for (PluginCore* core : {&a, &b})
    {
        core->prepare(48000.0, n);
        setControls(*core);
    }
    a.setSidechain(true);
    float* keyedRuns[2] = {keyed[0].data(), keyed[1].data()};
    float* plainRuns[2] = {plain[0].data(), plain[1].data()};
    const float* keyRuns[2] = {key[0].data(), key[1].data()};
    ASSERT_TRUE(a.process(keyedRuns, keyedRuns, n, keyRuns, 2));
    ASSERT_TRUE(b.process(plainRuns, plainRuns, n));
    EXPECT_NE(keyed, plain);
    EXPECT_NE(bitsOf(a.meter(0)), bitsOf(b.meter(0)));
}

// A copy of the input as the key is what the detector hears without a key, so the keyed path must
// give the unkeyed bits through bypass crossfades, blocks cut into sub-blocks and single samples;
// every other block hands over the in-place runs themselves as the key, which the core copies first.
TEST_P(SidechainKey, givesTheUnkeyedBitsForACopyOfTheInputThroughBypassSwitches)
{
    PluginCore keyed(*GetParam());
    PluginCore plain(*GetParam());
    for (PluginCore* core : {&keyed, &plain})
    {
        core->prepare(44100.0, 4096); // room for every aliased key below
        setControls(*core);
    }
    keyed.setSidechain(true);
    const struct
    {
        int n;
        bool bypassBefore;
    } blocks[] = {{512, false}, {3000, false}, {1, true},   {1025, true},  {700, false},
                  {64, false},  {2048, true},  {10, false}, {4096, false}, {100, true}};
    int start = 0;
    const Channels signal = testSignal(16000);
    for (const auto& block : blocks)
    {
        SCOPED_TRACE(::testing::Message() << "block of " << block.n << " at " << start);
        Channels a(2), b(2), key(2);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            a[ch].assign(signal[ch].begin() + start, signal[ch].begin() + start + block.n);
            b[ch] = a[ch];
            key[ch] = a[ch];
        }
        keyed.setBypass(block.bypassBefore);
        plain.setBypass(block.bypassBefore);
        float* aRuns[2] = {a[0].data(), a[1].data()};
        float* bRuns[2] = {b[0].data(), b[1].data()};
        const bool aliased = (&block - blocks) % 2 == 1;
        const float* keyRuns[2] = {aliased ? aRuns[0] : key[0].data(), aliased ? aRuns[1] : key[1].data()};
        ASSERT_TRUE(keyed.process(aRuns, aRuns, block.n, keyRuns, channels()));
        ASSERT_TRUE(plain.process(bRuns, bRuns, block.n));
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < a[ch].size(); ++i)
                ASSERT_EQ(bitsOf(a[ch][i]), bitsOf(b[ch][i])) << "channel " << ch << " sample " << i;
        EXPECT_EQ(bitsOf(keyed.meter(0)), bitsOf(plain.meter(0)));
        start += block.n;
    }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, SidechainKey, testing::Values(&stereoIdentity, &monoIdentity),
                         [](const testing::TestParamInfo<const Identity*>& build)
                         { return build.param->numChannels == 2 ? "Stereo" : "Mono"; });

TEST(SidechainSwitch, isASwitchAfterBypassOutsideTheSixParametersTakingHostValuesAsBypassDoes)
{
    static_assert(numParameters == 6 && parameterTable.size() == 6);
    EXPECT_EQ(sidechainSwitch.index, bypassIndex + 1);
    EXPECT_STREQ(sidechainSwitch.name, "Sidechain");
    EXPECT_STREQ(sidechainSwitch.key, "sidechain");
    EXPECT_EQ(sidechainSwitch.defaultNative, 0.0f);

    PluginCore core(stereoIdentity);
    EXPECT_FALSE(core.isSidechainOn());
    EXPECT_EQ(core.sidechainText(), "Off");
    const struct
    {
        float hostValue;
        bool changes;
        bool on;
    } steps[] = {
        {std::numeric_limits<float>::quiet_NaN(), false, false},
        {0.7f, true, true},
        {std::numeric_limits<float>::infinity(), false, true},
        {2.0f, false, true},
        {0.49f, true, false},
        {-1.0f, false, false},
        {0.5f, true, true},
    };
    for (const auto& step : steps)
    {
        EXPECT_EQ(core.setSidechainHostValue(step.hostValue), step.changes) << step.hostValue;
        EXPECT_EQ(core.isSidechainOn(), step.on) << step.hostValue;
        EXPECT_EQ(core.sidechainHostValue(), step.on ? 1.0f : 0.0f);
    }
    EXPECT_EQ(core.sidechainText(), "On");
    EXPECT_EQ(core.hostValue(sidechainIndex), 0.0f) << "not one of the six parameters";
}

std::vector<unsigned char> bytesOf(const std::vector<char>& chunk)
{
    return {chunk.begin(), chunk.end()};
}

bool load(PluginCore& core, const std::vector<unsigned char>& chunk)
{
    return core.loadState(chunk.data(), chunk.size());
}

// A chunk as the writer frames it (magic, length, text, terminating zero) around the given text.
std::vector<unsigned char> framed(const std::string& text)
{
    const std::uint32_t magic = 0x21324356, length = static_cast<std::uint32_t>(text.size());
    std::vector<unsigned char> chunk;
    for (const std::uint32_t word : {magic, length})
        for (int shift = 0; shift < 32; shift += 8)
            chunk.push_back(static_cast<unsigned char>(word >> shift));
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.push_back(0);
    return chunk;
}

std::string textOf(const std::vector<unsigned char>& chunk)
{
    return {chunk.begin() + 8, chunk.end() - 1};
}

std::string replacedIn(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

void setHostValues(PluginCore& core, const std::array<float, 6>& values)
{
    for (int i = 0; i < numParameters; ++i)
        core.setHostValue(i, values[static_cast<std::size_t>(i)]);
}

std::array<std::uint32_t, numControls> controlBits(const PluginCore& core)
{
    std::array<std::uint32_t, numControls> bits{};
    for (int i = 0; i < numControls; ++i)
        bits[static_cast<std::size_t>(i)] = bitsOf(core.nativeValue(i));
    return bits;
}

// While Off, the chunk is exactly what earlier builds wrote for the same settings, also after the
// switch was On; while On, the same text as version 2 ending in sidechain="1", which reads back.
// Every chunk an earlier build saved loads as Off.
TEST(SidechainState, isWrittenInTodaysBytesWhileOffAndAsVersion2WhileOn)
{
    for (const auto* identity : {&stereoIdentity, &monoIdentity})
        for (const auto& settings : fixtures::savedSettings)
        {
            const std::string deliverable = identity->numChannels == 2 ? "stereo" : "mono";
            SCOPED_TRACE(deliverable + " " + settings.name);
            const auto saved = fixtures::readChunk(fixtures::savedChunkPath(deliverable, settings));
            ASSERT_FALSE(saved.empty());

            PluginCore core(*identity);
            if (settings.hostValues)
                setHostValues(core, *settings.hostValues);
            core.setSidechain(true);
            core.setSidechain(false);
            EXPECT_EQ(bytesOf(core.saveState()), saved);

            core.setSidechain(true);
            const auto keyed = bytesOf(core.saveState());
            const std::string expectedText =
                replacedIn(replacedIn(textOf(saved), " version=\"1\"", " version=\"2\""), "\"/>",
                           "\" sidechain=\"1\"/>");
            EXPECT_EQ(textOf(keyed), expectedText);
            EXPECT_EQ(keyed, framed(expectedText));

            PluginCore restored(*identity);
            ASSERT_TRUE(load(restored, keyed));
            EXPECT_TRUE(restored.isSidechainOn());
            EXPECT_EQ(controlBits(restored), controlBits(core));
            EXPECT_EQ(restored.isBypassed(), core.isBypassed());

            ASSERT_TRUE(load(restored, saved));
            EXPECT_FALSE(restored.isSidechainOn()) << "a chunk of an earlier build loads as Off";
            EXPECT_EQ(controlBits(restored), controlBits(core));
        }
}

TEST(SidechainState, takesOnlyTheWritersFormOfVersion2)
{
    const auto saved = fixtures::readChunk(fixtures::savedChunkPath("stereo", fixtures::savedSettings[1]));
    const std::string v1 = textOf(saved);
    const std::string v2 =
        replacedIn(replacedIn(v1, " version=\"1\"", " version=\"2\""), "\"/>", "\" sidechain=\"1\"/>");
    const struct
    {
        const char* what;
        std::string text;
        bool accepted;
        bool on; // when accepted; the switch was On before
    } cases[] = {
        {"version 2 as written", v2, true, true},
        {"version 2 with sidechain 0", replacedIn(v2, "sidechain=\"1\"", "sidechain=\"0\""), true, false},
        {"version 2 with sidechain 2: that setting kept",
         replacedIn(v2, "sidechain=\"1\"", "sidechain=\"2\""), true, true},
        {"version 2 with an empty sidechain: kept", replacedIn(v2, "sidechain=\"1\"", "sidechain=\"\""), true,
         true},
        {"version 2 without sidechain", replacedIn(v2, " sidechain=\"1\"", ""), false, false},
        {"version 1 with sidechain", replacedIn(v2, " version=\"2\"", " version=\"1\""), false, false},
        {"version 3", replacedIn(v2, " version=\"2\"", " version=\"3\""), false, false},
        {"sidechain before bypass",
         replacedIn(replacedIn(v2, " sidechain=\"1\"", ""), " bypass=", " sidechain=\"1\" bypass="), false,
         false},
        {"sidechain twice", replacedIn(v2, " sidechain=\"1\"", " sidechain=\"1\" sidechain=\"1\""), false,
         false},
        {"sidechain in capitals", replacedIn(v2, " sidechain=", " Sidechain="), false, false},
    };
    for (const auto& c : cases)
    {
        PluginCore core(stereoIdentity);
        core.setSidechain(true);
        const auto before = controlBits(core);
        EXPECT_EQ(load(core, framed(c.text)), c.accepted) << c.what;
        EXPECT_EQ(core.isSidechainOn(), c.accepted ? c.on : true) << c.what;
        if (!c.accepted)
        {
            EXPECT_EQ(controlBits(core), before) << c.what;
        }
    }
}
} // namespace
