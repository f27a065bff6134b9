// What the raw-interface tests of the built plug-ins share: the two deliverables as test parameters,
// a fixture that loads and opens one of them through VSTPluginMain, and a loud test signal.
#pragma once

#include "Identity.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace dovrik_host_test
{
struct Deliverable
{
    const char* path;
    const dovrik::Identity* identity;
    const char* uniqueIdText; // the unique ID printed from its most significant byte down
    const char* testName;
};

inline const Deliverable deliverables[] = {
    {DOVRIK_STEREO_PLUGIN, &dovrik::stereoIdentity, "DvCS", "Stereo"},
    {DOVRIK_MONO_PLUGIN, &dovrik::monoIdentity, "DvCM", "Mono"},
};

inline void PrintTo(const Deliverable& deliverable, std::ostream* out)
{
    *out << deliverable.testName;
}

inline std::string deliverableName(const ::testing::TestParamInfo<Deliverable>& info)
{
    return info.param.testName;
}

inline constexpr double testSampleRate = 44100.0;
inline constexpr int maxHostBlock = 3000;

inline std::unique_ptr<dovrik::vst2host::LoadedPlugin> loadAndOpen(const char* path)
{
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(path, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->open(testSampleRate, maxHostBlock);
    return plugin;
}

// One instance of the deliverable under test, opened and resumed at 44100 Hz as a host does it.
class DeliverableTest : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        plugin = loadAndOpen(GetParam().path);
        ASSERT_NE(plugin, nullptr);
    }

    int channels() const { return GetParam().identity->numChannels; }

    std::unique_ptr<dovrik::vst2host::LoadedPlugin> plugin;
};

using Channels = std::vector<std::vector<float>>;

// Uniform noise, alternating every 8192 samples between nearly full scale and 30 dB lower, so that
// the compressor both attacks and releases. Fixed seed: the same signal on every run.
inline Channels loudNoise(int channels, std::size_t length, std::uint32_t seed = 20240611u)
{
    std::mt19937 random(seed);
    Channels signal(static_cast<std::size_t>(channels), std::vector<float>(length));
    for (std::size_t i = 0; i < length; ++i)
    {
        const float amplitude = (i / 8192) % 2 == 0 ? 0.9f : 0.03f;
        for (auto& channel : signal)
            channel[i] = amplitude * (static_cast<float>(random() >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return signal;
}

// Pointers to the runs of each channel, starting at sample offset.
inline std::vector<float*> runsAt(Channels& signal, std::size_t offset = 0)
{
    std::vector<float*> runs;
    for (auto& channel : signal)
        runs.push_back(channel.data() + offset);
    return runs;
}
} // namespace dovrik_host_test
