// Both LV2 builds loaded as a bare LV2 host loads them: dlopen, lv2_descriptor, instantiate,
// connect_port, run and the state interface, with whatever a careless or hostile host hands over.
// Every case here took a host down with the framework's LV2 wrapper.

#include "AllocationCounter.h"
#include "Lv2Layout.h"
#include "Lv2RawHost.h"
#include "Lv2StateText.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using dovrik::lv2::meterTable;
using dovrik::lv2::PortLayout;

struct Build
{
    const char* library;
    const dovrik::Identity* identity;
};

const Build builds[]{
    {DOVRIK_STEREO_LV2_BUNDLE "/DovrikCompressorStereo.so", &dovrik::stereoIdentity},
    {DOVRIK_MONO_LV2_BUNDLE "/DovrikCompressorMono.so", &dovrik::monoIdentity},
};

using namespace lv2_raw_host;

// The saved-state chunk's settings, as the chunk's text spells them.
std::string settingsOf(const std::string& stateText)
{
    const auto bytes = dovrik::lv2::decodeStateText(stateText);
    if (!bytes)
        return "(undecodable)";
    const std::string chunk(bytes->begin(), bytes->end());
    const auto start = chunk.find("ratio=");
    const auto end = chunk.find("/>");
    return start == std::string::npos || end == std::string::npos ? "(no settings)"
                                                                  : chunk.substr(start, end - start);
}

class Lv2RawHost : public ::testing::TestWithParam<Build>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(library.handle, nullptr) << dlerror();
        ASSERT_NE(library.descriptor, nullptr);
    }

    const LV2_Feature* const* withMap()
    {
        mapFeature = {LV2_URID__map, &map.feature};
        featureList = {&mapFeature, nullptr};
        return featureList.data();
    }
    // The saved-state text of an instance, through a host that stores everything.
    std::string savedText(Instance& instance)
    {
        StoredState stored;
        EXPECT_EQ(instance.save(stored), LV2_STATE_SUCCESS);
        const auto found = stored.properties.find(map(dovrik::lv2::stateKey(identity()).c_str()));
        return found == stored.properties.end() ? std::string() : found->second.value;
    }
    StoredState stateWith(const std::string& text, const char* type = LV2_ATOM__String, bool legacy = false)
    {
        StoredState stored;
        const auto key = legacy ? dovrik::lv2::legacyStateKey(identity()) : dovrik::lv2::stateKey(identity());
        stored.properties[map(key.c_str())] = {text, map(type), LV2_STATE_IS_POD};
        return stored;
    }
    const dovrik::Identity& identity() const { return *GetParam().identity; }

    Library library{GetParam().library};
    UridMap map;
    LV2_Feature mapFeature{};
    std::vector<const LV2_Feature*> featureList;
};

TEST_P(Lv2RawHost, describesOnePluginUnderItsDocumentedUri)
{
    EXPECT_STREQ(library.descriptor->URI, dovrik::lv2::pluginUri(identity()));
    EXPECT_EQ(library.extra, nullptr);
}

TEST_P(Lv2RawHost, instantiatesWithoutAnyFeatureAndRunsAnyBlockLength)
{
    Instance instance(library, identity(), nullptr);
    ASSERT_NE(instance.handle, nullptr) << "features == NULL";
    for (const std::uint32_t n : {0u, 1u, 7u, 64u, 1023u, 1025u, 4096u})
        instance.run(n);
    // Without urid:map there is no state to save, and saying so is no crash.
    StoredState stored;
    EXPECT_NE(instance.save(stored), LV2_STATE_SUCCESS);
    EXPECT_TRUE(stored.properties.empty());
}

TEST_P(Lv2RawHost, refusesSampleRatesItCannotRunAt)
{
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(library.descriptor->instantiate(library.descriptor, rate, "", withMap()), nullptr) << rate;
}

// A maxBlockLength option of every kind a host has been seen to send, usable or not.
struct MaxBlockCase
{
    const char* name;
    const char* type;
    std::vector<unsigned char> value;
};

template <typename T> std::vector<unsigned char> bytesOf(T v)
{
    std::vector<unsigned char> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

TEST_P(Lv2RawHost, takesAnyMaxBlockLengthOptionAndRunsAnyBlockUpToIt)
{
    const MaxBlockCase cases[]{
        {"Int -1", LV2_ATOM__Int, bytesOf<std::int32_t>(-1)},
        {"Int 0", LV2_ATOM__Int, bytesOf<std::int32_t>(0)},
        {"Long 2^31", LV2_ATOM__Long, bytesOf<std::int64_t>(std::int64_t{1} << 31)},
        {"Long -2^40", LV2_ATOM__Long, bytesOf<std::int64_t>(-(std::int64_t{1} << 40))},
        {"Float NaN", LV2_ATOM__Float, bytesOf<float>(std::numeric_limits<float>::quiet_NaN())},
        {"Float inf", LV2_ATOM__Float, bytesOf<float>(std::numeric_limits<float>::infinity())},
        {"Double 512", LV2_ATOM__Double, bytesOf<double>(512.0)},
        {"Int with a Long's size", LV2_ATOM__Int, bytesOf<std::int64_t>(512)},
        {"Int 4096", LV2_ATOM__Int, bytesOf<std::int32_t>(4096)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LV2_Options_Option options[]{{LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength),
                                            static_cast<std::uint32_t>(c.value.size()), map(c.type),
                                            c.value.data()},
                                           {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        mapFeature = {LV2_URID__map, &map.feature};
        const LV2_Feature* features[]{&mapFeature, &optionsFeature, nullptr};
        Instance instance(library, identity(), features);
        ASSERT_NE(instance.handle, nullptr);
        for (const std::uint32_t n : {1u, 512u, 4096u})
            instance.run(n);
    }
}

TEST_P(Lv2RawHost, runBeyondTheAnnouncedMaximumTouchesNothingPastIt)
{
    const std::int32_t maxBlock = 4096;
    const HostFeatures features(maxBlock);
    // Buffers of exactly the announced length, and guard values after the outputs' last sample: a
    // sanitizer sees any access past the inputs, the guards any write past the outputs.
    Instance instance(library, identity(), features.get(), maxBlock + 16);
    ASSERT_NE(instance.handle, nullptr);
    for (auto& output : instance.outputs)
        std::fill(output.begin() + maxBlock, output.end(), 12345.0f);
    std::vector<std::vector<float>> exactInputs(instance.inputs.size(), std::vector<float>(maxBlock, 0.25f));
    for (int c = 0; c < identity().numChannels; ++c)
        instance.descriptor->connect_port(instance.handle, instance.layout.audioIn(c),
                                          exactInputs[static_cast<std::size_t>(c)].data());
    instance.run(std::uint32_t{1} << 31);
    instance.run(std::numeric_limits<std::uint32_t>::max());
    for (const auto& output : instance.outputs)
        for (std::size_t i = maxBlock; i < output.size(); ++i)
            ASSERT_EQ(output[i], 12345.0f) << "sample " << i;
}

TEST_P(Lv2RawHost, nullPortsGiveSilenceOrNothingAndNeverACrash)
{
    Instance instance(library, identity(), withMap());
    ASSERT_NE(instance.handle, nullptr);
    for (auto& output : instance.outputs)
        std::fill(output.begin(), output.end(), 1.0f);
    // A missing input: the outputs fall silent.
    instance.descriptor->connect_port(instance.handle, instance.layout.audioIn(0), nullptr);
    instance.run(256);
    for (const auto& output : instance.outputs)
        EXPECT_EQ(output[0], 0.0f);
    // Everything disconnected, and ports the layout does not have.
    for (std::uint32_t port = 0; port < instance.layout.count() + 8; ++port)
        instance.descriptor->connect_port(instance.handle, port, nullptr);
    instance.run(256);
    instance.run(0);
}

TEST_P(Lv2RawHost, runNeitherAllocatesNorIgnoresAControlPort)
{
    Instance instance(library, identity(), withMap());
    ASSERT_NE(instance.handle, nullptr);
    for (auto& input : instance.inputs)
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    const auto before = dovrik_test::allocationCount();
    for (int block = 0; block < 64; ++block)
    {
        instance.controls[dovrik::ratioIndex] = block % 2 == 0 ? 4.0f : 8.0f;
        instance.controls[dovrik::bypassIndex] = block % 3 == 0 ? 1.0f : 0.0f;
        instance.enabled = block % 5 == 0 ? 0.0f : 1.0f;
        instance.run(block % 2 == 0 ? 4096u : 33u);
    }
    EXPECT_EQ(dovrik_test::allocationCount(), before);

    // The host's values are what runs: the saved state holds the VST 2.4 build's native value for
    // each setting, read from the ports at the last run.
    const auto& ratio = dovrik::parameterTable[dovrik::ratioIndex];
    instance.controls[dovrik::ratioIndex] = 4.0f;
    instance.controls[dovrik::thresholdIndex] = -30.0f;
    instance.controls[dovrik::bypassIndex] = 1.0f;
    instance.run(64);
    const auto text = settingsOf(savedText(instance));
    std::ostringstream expectedRatio;
    expectedRatio.precision(16);
    expectedRatio << "ratio=\"" << static_cast<double>(ratio.fromNormalised(ratio.toNormalised(4.0f)))
                  << "\"";
    EXPECT_NE(text.find(expectedRatio.str()), std::string::npos) << text;
    EXPECT_NE(text.find("threshold=\"-30.0\""), std::string::npos) << text;
    EXPECT_NE(text.find("bypass=\"1\""), std::string::npos) << text;
    // The meters reach their output ports.
    EXPECT_TRUE(std::isfinite(instance.meters[0]) && std::isfinite(instance.meters[1]));
}

// The meter outputs stay inside the ranges their ports declare, wherever the detector goes: at
// silence (which reads -764 dB), on a very loud input, and with an expander's gain change below
// the threshold (thousands of dB).
TEST_P(Lv2RawHost, keepsItsMeterOutputsInsideTheRangesTheyDeclare)
{
    struct Case
    {
        const char* what;
        float level; // the input's amplitude
        float ratio;
        float threshold;
    };
    const Case cases[]{{"silence", 0.0f, 2.0f, -20.0f},
                       {"loud", 30.0f, 60.0f, -40.0f},
                       {"expander at silence", 0.0f, 1.0f / 60.0f, 40.0f},
                       {"expander", 0.01f, 1.0f / 60.0f, 40.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Instance instance(library, identity(), withMap());
        ASSERT_NE(instance.handle, nullptr);
        for (auto& input : instance.inputs)
            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] = c.level * std::sin(0.01f * static_cast<float>(i));
        instance.controls[dovrik::ratioIndex] = c.ratio;
        instance.controls[dovrik::thresholdIndex] = c.threshold;
        for (int block = 0; block < 8; ++block)
        {
            instance.run(4096);
            for (int m = 0; m < PortLayout::numMeters; ++m)
            {
                const float value = instance.meters[m];
                EXPECT_GE(value, meterTable[m].minimum) << meterTable[m].symbol;
                EXPECT_LE(value, meterTable[m].maximum) << meterTable[m].symbol;
            }
        }
    }
}

TEST_P(Lv2RawHost, aFailingStoreIsReportedAsAFailure)
{
    Instance instance(library, identity(), withMap());
    ASSERT_NE(instance.handle, nullptr);
    StoredState stored;
    stored.failStores = true;
    EXPECT_NE(instance.save(stored), LV2_STATE_SUCCESS);
}

// The states the 1.0.1 LV2 build saved restore the same settings, and keep them while the host
// leaves its ports where they were.
TEST_P(Lv2RawHost, restoresTheStatesThe101BuildSaved)
{
    std::ifstream fixtures(DOVRIK_LV2_STATES);
    ASSERT_TRUE(fixtures) << DOVRIK_LV2_STATES;
    int restored = 0;
    for (std::string line; std::getline(fixtures, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string uri, key, settings, text;
        std::getline(fields, uri, '|');
        std::getline(fields, key, '|');
        std::getline(fields, settings, '|');
        std::getline(fields, text, '|');
        if (uri != dovrik::lv2::pluginUri(identity()))
            continue;
        SCOPED_TRACE(settings);
        ASSERT_EQ(key, dovrik::lv2::legacyStateKey(identity()));
        Instance instance(library, identity(), withMap());
        ASSERT_NE(instance.handle, nullptr);
        instance.run(64);
        auto stored = stateWith(text + '\0', LV2_ATOM__String, true);
        ASSERT_EQ(instance.restore(stored), LV2_STATE_SUCCESS);
        instance.run(64);
        instance.run(64);
        // The same chunk writer: the same text, bit for bit.
        EXPECT_EQ(savedText(instance), text + '\0') << settingsOf(text);
        // A port the host moves after the restore takes over.
        instance.controls[dovrik::makeupGainIndex] = 1.0f;
        instance.run(64);
        EXPECT_NE(settingsOf(savedText(instance)).find("makeup=\"1.0\""), std::string::npos);
        ++restored;
    }
    EXPECT_GE(restored, 2);
}

// A state of this build comes with the port values, which the host sets: they are what runs.
TEST_P(Lv2RawHost, theHostsPortValuesWinOverAStateOfThisBuild)
{
    Instance saved(library, identity(), withMap());
    ASSERT_NE(saved.handle, nullptr);
    saved.controls[dovrik::thresholdIndex] = -35.0f;
    saved.run(64);
    auto stored = stateWith(savedText(saved));

    Instance restored(library, identity(), withMap());
    ASSERT_NE(restored.handle, nullptr);
    restored.controls[dovrik::thresholdIndex] = -10.0f;
    ASSERT_EQ(restored.restore(stored), LV2_STATE_SUCCESS);
    restored.run(64);
    EXPECT_NE(settingsOf(savedText(restored)).find("threshold=\"-10.0\""), std::string::npos);
}

TEST_P(Lv2RawHost, aDamagedStateChangesNothingAndNeverThrows)
{
    Instance instance(library, identity(), withMap());
    ASSERT_NE(instance.handle, nullptr);
    instance.controls[dovrik::ratioIndex] = 8.0f;
    instance.run(64);
    const std::string before = savedText(instance);
    ASSERT_FALSE(before.empty());
    const std::string good = before.substr(0, before.size() - 1);
    std::string flipped = good;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    const std::string damaged[]{
        "-5.ABCD",
        "999999999999.ABCD",
        "4097." + std::string(5462, 'A'),
        "",
        ".",
        "5.",
        "0.",
        "07.ABCDE",
        "3.ABCDE",
        good.substr(0, good.size() - 1),
        good + "A",
        flipped,
        std::string(100000, '9') + ".",
        good.substr(0, 10) + std::string(1, '\xff') + good.substr(11),
        std::string("182.\0", 5),
    };
    for (const auto& text : damaged)
    {
        SCOPED_TRACE(text.substr(0, 40));
        auto stored = stateWith(text);
        EXPECT_NE(instance.restore(stored), LV2_STATE_SUCCESS);
        instance.run(64);
        EXPECT_EQ(savedText(instance), before);
    }
    // A good text of the wrong type, and no property at all.
    auto wrongType = stateWith(good, LV2_ATOM__Chunk);
    EXPECT_NE(instance.restore(wrongType), LV2_STATE_SUCCESS);
    StoredState empty;
    EXPECT_NE(instance.restore(empty), LV2_STATE_SUCCESS);
    EXPECT_EQ(savedText(instance), before);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Lv2RawHost, ::testing::ValuesIn(builds),
                         [](const auto& test) { return std::string(test.param.identity->fileName); });
} // namespace
