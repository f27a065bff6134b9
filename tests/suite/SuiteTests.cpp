// The host-level suite: the same cases for every format's loader (VST 2.4 through dlopen, VST3,
// LV2, CLAP) and both deliverables. The audio reference is the VST 2.4 build loaded through its
// raw interface, which the in-process suites hold bit for bit to the processor.
#include "HostLimits.h"
#include "LoudInputCase.h"
#include "ParameterTable.h"
#include "PluginLoader.h"

#if DOVRIK_SUITE_EVERY_FORMAT
#include "AllocationCounter.h"
#include "BareXWindow.h"
#include "ThreadWakeUps.h"
#else
#include "ImportCounter.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace dovrik_suite
{
void PrintTo(const Loader& loader, std::ostream* out)
{
    *out << loader.name;
}
void PrintTo(const Deliverable& deliverable, std::ostream* out)
{
    *out << deliverable.identity->name;
}
} // namespace dovrik_suite

namespace
{
using dovrik_suite::Deliverable;
using dovrik_suite::Loader;
using dovrik_suite::Plugin;

const Loader loaders[]
{
    {"Vst2", dovrik_suite::createVst2}, {"Vst3", dovrik_suite::createVst3},
        {"Clap", dovrik_suite::createClap},
#if DOVRIK_SUITE_EVERY_FORMAT
        {"Lv2", dovrik_suite::createLv2},
#endif
};

#if !DOVRIK_SUITE_EVERY_FORMAT // a Windows build: the VST 2.4 DLLs, the VST3 modules and the CLAP DLLs
#define DOVRIK_STEREO_LV2_BUNDLE ""
#define DOVRIK_MONO_LV2_BUNDLE ""
#endif

const Deliverable deliverables[]{
    {&dovrik::stereoIdentity, DOVRIK_STEREO_PLUGIN, DOVRIK_STEREO_VST3_BUNDLE, DOVRIK_STEREO_LV2_BUNDLE,
     DOVRIK_STEREO_CLAP, "audio.dovrik.compressor-stereo"},
    {&dovrik::monoIdentity, DOVRIK_MONO_PLUGIN, DOVRIK_MONO_VST3_BUNDLE, DOVRIK_MONO_LV2_BUNDLE,
     DOVRIK_MONO_CLAP, "audio.dovrik.compressor-mono"},
};

constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;

// Channels of frames samples each, with the pointer array a host hands over.
struct Buffers
{
    Buffers(int channels, int frames)
        : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float* const* get() const { return pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// A swelling tone with some noise, different per channel and per block.
void fill(Buffers& b, int frames, int block)
{
    for (std::size_t c = 0; c < b.data.size(); ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = (block * 4096 + i) * 0.031 + static_cast<double>(c);
            b.data[c][static_cast<std::size_t>(i)] = static_cast<float>(
                0.9 * (0.5 + 0.5 * std::sin(block * 0.05)) * std::sin(t) + 0.004 * std::sin(t * 7.3));
        }
}

long differingChannels(const Buffers& a, const Buffers& b, int frames)
{
    long differing = 0;
    for (std::size_t c = 0; c < a.data.size(); ++c)
        differing += std::memcmp(a.data[c].data(), b.data[c].data(),
                                 static_cast<std::size_t>(frames) * sizeof(float)) != 0
                         ? 1
                         : 0;
    return differing;
}

long nonFinite(const Buffers& b, int frames)
{
    long count = 0;
    for (const auto& channel : b.data)
        for (int i = 0; i < frames; ++i)
            count += std::isfinite(channel[static_cast<std::size_t>(i)]) ? 0 : 1;
    return count;
}

using Param = std::tuple<Loader, Deliverable>;

std::string paramName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" +
           (std::get<1>(info.param).identity->numChannels == 2 ? "Stereo" : "Mono");
}

class Suite : public ::testing::TestWithParam<Param>
{
protected:
    const Deliverable& deliverable() const { return std::get<1>(GetParam()); }
    int channels() const { return deliverable().identity->numChannels; }

    std::unique_ptr<Plugin> make() const
    {
        std::string error;
        auto plugin = std::get<0>(GetParam()).create(deliverable(), error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }
    std::unique_ptr<Plugin> started(int block = maxBlock) const
    {
        auto plugin = make();
        if (plugin != nullptr)
        {
            EXPECT_TRUE(plugin->start(sampleRate, block));
        }
        return plugin;
    }
    std::unique_ptr<Plugin> reference(int block = maxBlock) const
    {
        std::string error;
        auto plugin = dovrik_suite::createVst2(deliverable(), error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->start(sampleRate, block);
        return plugin;
    }

    // Every parameter inside 0..1, as the plug-in holds it.
    void expectParametersInRange(Plugin& plugin, const std::string& after)
    {
        for (int p = 0; p < dovrik::numParameters; ++p)
        {
            const double v = plugin.parameter(p);
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << after << ": parameter " << p << " holds " << v;
        }
    }
    // A few blocks of the test signal; the number of samples that came out non-finite.
    long runBlocks(Plugin& plugin, int blocks = 4, int frames = maxBlock)
    {
        Buffers in(channels(), frames);
        Buffers out(channels(), frames);
        long bad = 0;
        for (int block = 0; block < blocks; ++block)
        {
            fill(in, frames, block);
            plugin.process(in.get(), out.get(), frames);
            bad += nonFinite(out, frames);
        }
        return bad;
    }
};

TEST_P(Suite, namesItselfAndItsParametersAsTheIdentitySays)
{
    auto plugin = make();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name(), deliverable().identity->name);
    EXPECT_EQ(plugin->vendor(), dovrik::vendorName);
    EXPECT_EQ(plugin->inputChannels(), channels());
    EXPECT_EQ(plugin->outputChannels(), channels());
    // The VST 2.4 build has no key input; the others have one of the deliverable's channels and the
    // Sidechain switch after the six parameters, whose indices stay.
    const int key = plugin->keyChannels();
    if (std::string(std::get<0>(GetParam()).name) == "Vst2")
        EXPECT_EQ(key, 0);
    else
        EXPECT_EQ(key, channels());
    ASSERT_EQ(plugin->parameterCount(), dovrik::numParameters + (key > 0 ? 1 : 0));
    for (const auto& info : dovrik::parameterTable)
        EXPECT_EQ(plugin->parameterName(info.index), info.name);
    if (key > 0)
    {
        EXPECT_EQ(plugin->parameterName(dovrik::sidechainIndex), dovrik::sidechainSwitch.name);
    }
}

TEST_P(Suite, showsTheVst2BuildsTextForEveryValue)
{
    auto plugin = make();
    auto vst2 = reference();
    ASSERT_TRUE(plugin && vst2);
    if (!plugin->displayText(0, 0.5f))
        GTEST_SKIP() << "the format leaves the texts to the host";
    for (int p = 0; p < dovrik::numParameters; ++p)
        for (const float value :
             {0.0f, 0.001f, 0.1f, 0.25f, 0.333f, 0.49f, 0.5f, 0.51f, 0.75f, 0.9f, 0.999f, 1.0f})
            EXPECT_EQ(plugin->displayText(p, value), vst2->displayText(p, value))
                << "parameter " << p << " at " << value;
}

TEST_P(Suite, soundsBitForBitAsTheVst2BuildOverRandomBlocksAndParameterChanges)
{
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        auto plugin = started();
        auto vst2 = reference();
        ASSERT_TRUE(plugin && vst2);
        std::mt19937 random(29);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> length(1, maxBlock);
        long differing = 0;
        for (int block = 0; block < 300; ++block)
        {
            if (block % 40 == 0)
            {
                const float on = static_cast<float>((block / 40) % 2);
                plugin->setParameter(dovrik::bypassIndex, on);
                vst2->setParameter(dovrik::bypassIndex, on);
            }
            else if (block % 3 == 0)
            {
                const int index = static_cast<int>(random() % dovrik::numControls);
                const float value = unit(random);
                plugin->setParameter(index, value);
                vst2->setParameter(index, plugin->carriedHostValue(index, value));
            }
            const int frames = length(random);
            Buffers in(channels(), frames);
            Buffers out(channels(), frames);
            Buffers referenceIn(channels(), frames);
            Buffers referenceOut(channels(), frames);
            fill(in, frames, block);
            fill(referenceIn, frames, block);
            plugin->process(in.get(), inPlace ? in.get() : out.get(), frames);
            vst2->process(referenceIn.get(), referenceOut.get(), frames);
            differing += differingChannels(inPlace ? in : out, referenceOut, frames);
        }
        EXPECT_EQ(differing, 0) << "channel blocks that differ in their bits";
    }
}

TEST_P(Suite, restoresSavedStateIntoAFreshInstanceWithTheSameSettingsAndSound)
{
    const float values[dovrik::numParameters]{0.8f, 0.3f, 0.05f, 0.6f, 0.55f, 0.0f};
    auto saved = started();
    ASSERT_NE(saved, nullptr);
    for (int p = 0; p < dovrik::numParameters; ++p)
        saved->setParameter(p, values[p]);
    EXPECT_EQ(runBlocks(*saved), 0);
    const auto state = saved->saveState();
    ASSERT_FALSE(state.empty());

    auto restored = started();
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->loadState(state));
    EXPECT_EQ(runBlocks(*restored, 1), 0);
    for (int p = 0; p < dovrik::numParameters; ++p)
        EXPECT_NEAR(restored->parameter(p), saved->parameter(p), 1.0e-6) << "parameter " << p;

    // The restored instance sounds as one given the same settings by automation.
    auto restoredAgain = started();
    auto automated = started();
    ASSERT_TRUE(restoredAgain && automated);
    EXPECT_TRUE(restoredAgain->loadState(state));
    for (int p = 0; p < dovrik::numParameters; ++p)
        automated->setParameter(p, values[p]);
    long differing = 0;
    for (int block = 0; block < 40; ++block)
    {
        Buffers a(channels(), maxBlock);
        Buffers b(channels(), maxBlock);
        fill(a, maxBlock, block);
        fill(b, maxBlock, block);
        restoredAgain->process(a.get(), a.get(), maxBlock);
        automated->process(b.get(), b.get(), maxBlock);
        differing += differingChannels(a, b, maxBlock);
    }
    EXPECT_EQ(differing, 0) << "channel blocks that differ in their bits";
}

// Host blocks of every length up to the announced maximum and beyond it (4096 frames, eight times
// it), in place or not, some with no input buffers at all, with a parameter change before each (the
// Bypass switching on and off among them) and, where the format carries them, changes inside the
// block at sample offsets. Parameter changes arrive between the calls, as automation does; only the
// calls are counted. A Windows DLL carries its own operator new, which no replacement here reaches:
// there the count is of the allocation functions the DLL imports (tests/windows/ImportCounter.h).
TEST_P(Suite, allocatesNothingInProcess)
{
    auto plugin = started();
    ASSERT_NE(plugin, nullptr);
#if DOVRIK_SUITE_EVERY_FORMAT
    auto counted = [](auto&& call)
    {
        const std::size_t before = dovrik_test::countedAllocations();
        {
            dovrik_test::CountedScope scope;
            call();
        }
        return dovrik_test::countedAllocations() - before;
    };
    // Making the VST 2.4 build's processor allocates a good hundred objects in its library: the
    // replaced operator new reaches into every library this program loads, so a zero below means
    // something.
    EXPECT_GT(counted([&] { reference(); }), 50u);
#else
    const auto create = std::get<0>(GetParam()).create;
    const std::string module =
        std::string(deliverable().identity->fileName) + (create == dovrik_suite::createVst2   ? ".dll"
                                                         : create == dovrik_suite::createVst3 ? ".vst3"
                                                                                              : ".clap");
    const dovrik_windows_test::ImportCounter counter(std::wstring(module.begin(), module.end()));
    ASSERT_FALSE(counter.functions().empty()) << module;
    auto counted = [](auto&& call)
    {
        dovrik_windows_test::ImportCounter::start();
        call();
        return dovrik_windows_test::ImportCounter::stop();
    };
    // The hooks reach the module's allocations: its saved state is built on the heap.
    EXPECT_GT(counted([&] { plugin->saveState(); }), 0u);
#endif
    constexpr int longest = 4096;
    static constexpr int lengths[]{maxBlock, 64, 1, 37, 500, 128, maxBlock, 3, longest};
    Buffers in(channels(), longest);
    Buffers out(channels(), longest);
    fill(in, longest, 0);
    EXPECT_EQ(runBlocks(*plugin), 0);
    std::size_t allocations = 0;
    long bad = 0;
    for (int call = 0; call < 270; ++call)
    {
        const int frames = lengths[static_cast<std::size_t>(call) % std::size(lengths)];
        plugin->setParameter(call % dovrik::numParameters, static_cast<float>(call % 7) / 7.0f);
        if (call % 4 == 1)
            for (const int offset : {frames / 2, frames - 1})
                plugin->setParameterAt(call % dovrik::numControls, static_cast<float>(offset % 5) / 5.0f,
                                       offset);
        const bool noInput = call % 10 == 4;
        const Buffers& result = call % 2 == 0 ? out : in;
        allocations += counted([&] { plugin->process(noInput ? nullptr : in.get(), result.get(), frames); });
        bad += nonFinite(result, frames);
        if (&result == &in)
            fill(in, longest, call);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(bad, 0) << "non-finite samples";
}

TEST_P(Suite, givesFiniteOutputForTheLoudInputCase)
{
    using dovrik_fixture::LoudInputCase;
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        auto plugin = make();
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->start(LoudInputCase::sampleRate, LoudInputCase::maxBlock));
        for (std::size_t p = 0; p < LoudInputCase::hostValues.size(); ++p)
        {
            plugin->setParameter(static_cast<int>(p), LoudInputCase::hostValues[p]);
            // The settings as the plug-in shows them, where the format has its texts.
            if (const auto text = plugin->displayText(static_cast<int>(p), LoudInputCase::hostValues[p]))
            {
                EXPECT_EQ(*text, LoudInputCase::displays[p]);
            }
        }
        Buffers in(channels(), LoudInputCase::maxBlock);
        Buffers out(channels(), LoudInputCase::maxBlock);
        long time = 0;
        long bad = 0;
        std::size_t zeros = 0;
        for (const int length : LoudInputCase::blockLengths)
        {
            for (int i = 0; i < length; ++i, ++time)
                for (int c = 0; c < channels(); ++c)
                    in.data[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                        LoudInputCase::sample(time, c);
            const Buffers& result = inPlace ? in : out;
            plugin->process(in.get(), result.get(), length);
            bad += nonFinite(result, length);
            for (const auto& channel : result.data)
                for (int i = 0; i < length; ++i)
                    zeros += channel[static_cast<std::size_t>(i)] == 0.0f ? 1 : 0;
        }
        EXPECT_EQ(bad, 0) << "non-finite samples";
        for (std::size_t p = 0; p < LoudInputCase::nativeValues.size(); ++p)
        {
            const auto& info = dovrik::parameterTable[p];
            EXPECT_NEAR(info.fromNormalised(static_cast<float>(plugin->parameter(static_cast<int>(p)))),
                        LoudInputCase::nativeValues[p], 0.05)
                << info.name;
        }
        // The gain reduction reached the gain factors that read as zero, which silence the sample.
        EXPECT_GT(zeros, 5000u * static_cast<std::size_t>(channels()));
    }
}

TEST_P(Suite, survivesBlocksLongerThanAnnouncedAndMissingBuffers)
{
    auto plugin = started(64);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(runBlocks(*plugin, 3, 4096), 0);
    EXPECT_EQ(runBlocks(*plugin, 2, 65), 0);
    plugin->processWithoutBuffers(64);
    plugin->processWithoutBuffers(4096);
    EXPECT_EQ(runBlocks(*plugin, 2, 64), 0);
    expectParametersInRange(*plugin, "odd blocks");
}

// Values on the format's own scale, as a careless host hands them over: held in range or ignored,
// in the instance and in the state it saves.
TEST_P(Suite, holdsNonFiniteAndOutOfRangeParameterValuesInRange)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double bad[]{std::nan(""), inf, -inf, 1.0e30, -1.0e30, 2.0, -1.0, 1000.0, -1000.0, -1.0e-30};
    for (const double value : bad)
    {
        SCOPED_TRACE(value);
        auto plugin = started();
        ASSERT_NE(plugin, nullptr);
        for (int p = 0; p < dovrik::numParameters; ++p)
            plugin->setRawParameter(p, value);
        plugin->setRawParameter(-1, value);
        plugin->setRawParameter(dovrik::numParameters, value);
        EXPECT_EQ(runBlocks(*plugin), 0);
        expectParametersInRange(*plugin, "the values themselves");

        auto fresh = started();
        ASSERT_NE(fresh, nullptr);
        fresh->loadState(plugin->saveState());
        EXPECT_EQ(runBlocks(*fresh), 0);
        expectParametersInRange(*fresh, "their saved state");
    }
}

// A NaN or an infinity is no value in any format: the setting that runs stays as it was.
TEST_P(Suite, keepsTheSettingThatRunsWhenAValueIsNotFinite)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    auto plugin = started();
    ASSERT_NE(plugin, nullptr);
    for (int p = 0; p < dovrik::numParameters; ++p)
        plugin->setParameter(p, p == dovrik::bypassIndex ? 1.0f : 0.7f);
    EXPECT_EQ(runBlocks(*plugin, 1), 0);
    std::vector<double> before;
    for (int p = 0; p < dovrik::numParameters; ++p)
        before.push_back(plugin->parameter(p));
    for (const double value : {inf, -inf, std::nan("")})
    {
        SCOPED_TRACE(value);
        for (int p = 0; p < dovrik::numParameters; ++p)
            plugin->setRawParameter(p, value);
        EXPECT_EQ(runBlocks(*plugin, 1), 0);
        for (int p = 0; p < dovrik::numParameters; ++p)
            EXPECT_EQ(plugin->parameter(p), before[static_cast<std::size_t>(p)]) << "parameter " << p;
    }
}

// Buffers as hosts lay them out: separate, in place, crossed (each output the other channel's
// input), and each output one sample after its input, in one block of the announced maximum. Each
// gives the answer of separate buffers.
TEST_P(Suite, givesTheSameAnswerForEveryBufferLayout)
{
    constexpr int frames = 5000;
    Buffers signal(channels(), frames);
    fill(signal, frames, 3);
    auto expected = reference(frames);
    ASSERT_NE(expected, nullptr);
    Buffers separate(channels(), frames);
    expected->process(signal.get(), separate.get(), frames);

    enum Layout
    {
        inPlace,
        crossed,
        shiftedByOne
    };
    for (const Layout layout : {inPlace, crossed, shiftedByOne})
    {
        SCOPED_TRACE(layout);
        if (layout == crossed && channels() == 1)
            continue;
        auto plugin = started(frames);
        ASSERT_NE(plugin, nullptr);
        // Room for each channel's input and one more sample.
        Buffers memory(channels(), frames + 1);
        std::vector<float*> in(static_cast<std::size_t>(channels()));
        std::vector<float*> out(static_cast<std::size_t>(channels()));
        for (int c = 0; c < channels(); ++c)
        {
            const auto k = static_cast<std::size_t>(c);
            std::copy_n(signal.data[k].data(), frames, memory.data[k].data());
            in[k] = memory.data[k].data();
            out[k] = layout == shiftedByOne ? in[k] + 1 : in[k];
        }
        if (layout == crossed)
            std::swap(out[0], out[1]);
        plugin->process(in.data(), out.data(), frames);
        for (int c = 0; c < channels(); ++c)
        {
            const auto k = static_cast<std::size_t>(c);
            EXPECT_EQ(std::memcmp(out[k], separate.data[k].data(), frames * sizeof(float)), 0)
                << "channel " << c;
        }
    }
}

TEST_P(Suite, takesDamagedStateWithoutHarm)
{
    auto plugin = started();
    ASSERT_NE(plugin, nullptr);
    plugin->setParameter(dovrik::ratioIndex, 0.7f);
    EXPECT_EQ(runBlocks(*plugin, 1), 0);
    const auto good = plugin->saveState();
    ASSERT_FALSE(good.empty());

    std::vector<std::vector<std::uint8_t>> damaged{{}, {0}, std::vector<std::uint8_t>(100000, 0xff)};
    for (const std::size_t length : {good.size() / 4, good.size() / 2, good.size() - 1})
        damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(length));
    std::mt19937 random(5);
    for (int variant = 0; variant < 24; ++variant)
    {
        auto bytes = good;
        for (int flips = 0; flips <= variant % 4; ++flips)
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        damaged.push_back(bytes);
    }
    std::vector<std::uint8_t> noise(good.size());
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    damaged.push_back(noise);

    for (std::size_t i = 0; i < damaged.size(); ++i)
    {
        plugin->loadState(damaged[i]);
        EXPECT_EQ(runBlocks(*plugin, 1), 0) << "damaged state " << i;
        expectParametersInRange(*plugin, "damaged state " + std::to_string(i));
    }
    EXPECT_TRUE(plugin->loadState(good));
    EXPECT_EQ(runBlocks(*plugin, 1), 0);
    EXPECT_NEAR(plugin->parameter(dovrik::ratioIndex), 0.7, 1.0e-6);
}

// A host's counts are read up to the one limit every format keeps (HostLimits.h): a host that
// claims 2^32 - 1 events and hands out null ones costs one block no more than the limit. The guard
// and the framework's VST3 wrapper may each read a queue's last point, so twice the limit bounds
// what is asked.
TEST_P(Suite, readsNoMoreOfAHostsClaimedChangesThanTheLimitEveryFormatKeeps)
{
    auto plugin = started();
    ASSERT_NE(plugin, nullptr);
    const auto asked = plugin->processEndlessChanges(maxBlock);
    if (!asked)
        GTEST_SKIP() << "the format takes no list of changes from a host";
    EXPECT_GT(*asked, 0u);
    EXPECT_LE(*asked, 2 * std::uint64_t{dovrik::host_limits::maxEventsPerCall});
    EXPECT_EQ(runBlocks(*plugin, 1), 0);
}

// A state that is not whole (every truncation of a saved one, junk after it, a byte outside its
// text) changes nothing and is answered as a failure where the format carries an answer: a host
// that is told the load worked keeps a project whose settings silently stayed behind.
TEST_P(Suite, answersEveryDamagedOrTruncatedStateAsRefusedAndKeepsItsSettings)
{
    auto plugin = started();
    ASSERT_NE(plugin, nullptr);
    plugin->setParameter(dovrik::ratioIndex, 0.7f);
    plugin->setParameter(dovrik::thresholdIndex, 0.4f);
    EXPECT_EQ(runBlocks(*plugin, 1), 0);
    const auto good = plugin->saveState();
    ASSERT_GT(good.size(), 64u);
    // Held as a loaded state leaves them (a VST3 controller then holds the processor's values).
    EXPECT_TRUE(plugin->loadState(good));
    std::vector<double> held;
    for (int p = 0; p < dovrik::numParameters; ++p)
        held.push_back(plugin->parameter(p));

    auto withByte = [&](std::size_t at, std::uint8_t value)
    {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto withJunk = [&](std::size_t length)
    {
        auto bytes = good;
        bytes.insert(bytes.end(), length, 0xff);
        return bytes;
    };
    std::vector<std::vector<std::uint8_t>> damaged{{0},
                                                   withJunk(1),
                                                   withJunk(std::size_t{1} << 20),
                                                   withByte(good.size() - 1, good.back() ^ 0xff),
                                                   withByte(good.size() / 2, 0xff),
                                                   withByte(good.size() * 3 / 4, 0x01)};
    for (std::size_t length = 0; length < good.size(); ++length)
        damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(length));

    std::size_t answeredLoaded = 0;
    for (std::size_t i = 0; i < damaged.size(); ++i)
    {
        SCOPED_TRACE("damaged state " + std::to_string(i) + " of " + std::to_string(damaged[i].size()) +
                     " bytes");
        const bool loaded = plugin->loadState(damaged[i]);
        answeredLoaded += loaded ? 1 : 0;
        if (loaded && plugin->answersStateLoads())
            ADD_FAILURE() << "answered as loaded";
        EXPECT_EQ(runBlocks(*plugin, 1), 0);
        for (int p = 0; p < dovrik::numParameters; ++p)
            ASSERT_EQ(plugin->parameter(p), held[static_cast<std::size_t>(p)]) << "parameter " << p;
    }
    if (plugin->answersStateLoads())
    {
        EXPECT_EQ(answeredLoaded, 0u) << "of " << damaged.size() << " damaged states answered as loaded";
    }
    EXPECT_TRUE(plugin->loadState(good));
}

// An X server with no window manager lacks the atoms window managers make (WM_PROTOCOLS, WM_STATE
// and the like); a request naming a missing atom fails, and a host that installs no X error handler
// of its own (as here) is ended by Xlib's. The editor is opened, driven and closed in a process of
// its own, which must end normally. Run by host_suite_bare_x_tests, under an X server of its own.
TEST_P(Suite, opensItsEditorOnABareXServerInAHostWithoutAnXErrorHandler)
{
#if !DOVRIK_SUITE_EVERY_FORMAT
    GTEST_SKIP() << "the X11 editors are Linux's";
#else
    if (std::getenv("DOVRIK_BARE_X_SERVER") == nullptr)
        GTEST_SKIP() << "needs an X server of its own with no window manager (host_suite_bare_x_tests)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto plugin = make();
            const bool shown = plugin != nullptr && dovrik_suite::showEditorInHostWindow(*plugin, 500);
            plugin.reset();
            // At once: an X error has ended the process by now; the leak check and the teardown
            // of the libraries' statics belong to the suite's own run.
            std::_Exit(shown ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

// A loaded, started plug-in that the host does not call leaves the process's threads asleep (a
// thread polling every millisecond would wake about 500 times in the half second).
TEST_P(Suite, wakesNoThreadWhileTheHostIsIdle)
{
#if !DOVRIK_SUITE_EVERY_FORMAT
    GTEST_SKIP() << "thread wake-ups are read from Linux's /proc";
#else
    auto plugin = started();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(runBlocks(*plugin), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    long wakeUps = 0;
    for (const auto& [task, count] : dovrik_test::otherThreadsWakeUpsOverHalfASecond())
        wakeUps += count;
    EXPECT_LT(wakeUps, 25);
#endif
}

// The key input of the builds that have one (VST3, CLAP, LV2). Another format with a key is the
// reference: every format with one gives the same bits.
class KeyedSuite : public Suite
{
protected:
    void SetUp() override
    {
        probe = started();
        ASSERT_NE(probe, nullptr);
        if (probe->keyChannels() == 0)
            GTEST_SKIP() << "no key input in this format";
    }
    std::unique_ptr<Plugin> keyedReference() const
    {
        std::string error;
        const bool clap = std::string(std::get<0>(GetParam()).name) == "Clap";
        auto plugin = clap ? dovrik_suite::createVst3(deliverable(), error)
                           : dovrik_suite::createClap(deliverable(), error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin != nullptr)
        {
            EXPECT_TRUE(plugin->start(sampleRate, maxBlock));
        }
        return plugin;
    }
    // A key unlike the input: a louder tone of its own, so that the detector follows it.
    static void fillKey(Buffers& key, int frames, int block)
    {
        fill(key, frames, block + 1000);
        for (auto& channel : key.data)
            for (auto& sample : channel)
                sample *= 1.8f;
    }
    std::unique_ptr<Plugin> probe;
};

TEST_P(KeyedSuite, hearsTheKeyOnlyWhileTheSidechainSwitchIsOn)
{
    auto plugin = std::move(probe);
    auto unkeyed = reference();
    auto keyed = keyedReference();
    ASSERT_TRUE(unkeyed && keyed);
    Buffers in(channels(), maxBlock), key(channels(), maxBlock), out(channels(), maxBlock),
        expected(channels(), maxBlock);
    long differentFromUnkeyed = 0;
    for (int block = 0; block < 40; ++block)
    {
        SCOPED_TRACE(block);
        // Off for the first ten blocks: the key arrives and changes nothing.
        if (block == 10)
        {
            plugin->setParameter(dovrik::sidechainIndex, 1.0f);
            keyed->setParameter(dovrik::sidechainIndex, 1.0f);
        }
        fill(in, maxBlock, block);
        fillKey(key, maxBlock, block);
        ASSERT_TRUE(plugin->processWithKey(in.get(), out.get(), key.get(), channels(), maxBlock));
        if (block < 10)
        {
            unkeyed->process(in.get(), expected.get(), maxBlock);
            EXPECT_EQ(differingChannels(out, expected, maxBlock), 0);
            keyed->processWithKey(in.get(), expected.get(), key.get(), channels(), maxBlock);
            continue;
        }
        keyed->processWithKey(in.get(), expected.get(), key.get(), channels(), maxBlock);
        EXPECT_EQ(differingChannels(out, expected, maxBlock), 0);
        unkeyed->process(in.get(), expected.get(), maxBlock);
        differentFromUnkeyed += differingChannels(out, expected, maxBlock);
    }
    EXPECT_GT(differentFromUnkeyed, 0) << "the key changed nothing";
}

// One rule for every key a host hands over while the switch is on: none is a silent key, one
// channel feeds both, a key that is the output's own memory (in place, the input as key) is read
// before it is written, and a key that is not finite never makes the output so.
TEST_P(KeyedSuite, takesEveryKeyLayoutByOneRule)
{
    enum Kind
    {
        noKey,
        monoKey,
        inputAsKeyInPlace,
        nonFiniteKey
    };
    for (const Kind kind : {noKey, monoKey, inputAsKeyInPlace, nonFiniteKey})
    {
        SCOPED_TRACE(kind);
        if (kind == monoKey && channels() == 1)
            continue;
        auto plugin = started();
        auto keyed = keyedReference();
        ASSERT_TRUE(plugin && keyed);
        plugin->setParameter(dovrik::sidechainIndex, 1.0f);
        keyed->setParameter(dovrik::sidechainIndex, 1.0f);
        Buffers in(channels(), maxBlock), key(channels(), maxBlock), out(channels(), maxBlock),
            expected(channels(), maxBlock), equivalent(channels(), maxBlock);
        for (int block = 0; block < 8; ++block)
        {
            fill(in, maxBlock, block);
            fillKey(key, maxBlock, block);
            if (kind == nonFiniteKey)
            {
                key.data[0][7] = std::numeric_limits<float>::quiet_NaN();
                key.data[0][300] = std::numeric_limits<float>::infinity();
            }
            // What the reference hears as the same key, given explicitly.
            equivalent.data = kind == inputAsKeyInPlace ? in.data : key.data;
            if (kind == noKey)
                for (auto& channel : equivalent.data)
                    std::fill(channel.begin(), channel.end(), 0.0f);
            if (kind == monoKey)
                equivalent.data[1] = equivalent.data[0];
            keyed->processWithKey(in.get(), expected.get(), equivalent.get(), channels(), maxBlock);
            if (kind == noKey)
                ASSERT_TRUE(plugin->processWithKey(in.get(), out.get(), nullptr, 0, maxBlock));
            else if (kind == monoKey)
                ASSERT_TRUE(plugin->processWithKey(in.get(), out.get(), key.get(), 1, maxBlock));
            else if (kind == inputAsKeyInPlace)
            {
                out.data = in.data;
                ASSERT_TRUE(plugin->processWithKey(out.get(), out.get(), out.get(), channels(), maxBlock));
            }
            else
                ASSERT_TRUE(plugin->processWithKey(in.get(), out.get(), key.get(), channels(), maxBlock));
            EXPECT_EQ(differingChannels(out, expected, maxBlock), 0) << "block " << block;
            EXPECT_EQ(nonFinite(out, maxBlock), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, KeyedSuite,
                         ::testing::Combine(::testing::ValuesIn(loaders), ::testing::ValuesIn(deliverables)),
                         paramName);

INSTANTIATE_TEST_SUITE_P(EveryFormat, Suite,
                         ::testing::Combine(::testing::ValuesIn(loaders), ::testing::ValuesIn(deliverables)),
                         paramName);
} // namespace
