// What the raw-host VST3 tests share: both deliverables' bundles (the folder may be overridden with
// DOVRIK_VST3_DIR, to run the same cases against another build's bundles), an instance made and
// started as a host does, and the VST 2.4 build as the reference for every bit of audio.
#pragma once

#include "PluginHost.h"
#include "RawVst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vst3_test
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
constexpr int numParameters = 6;
// What the VST3 build lists: the six, then the key input's Sidechain switch.
constexpr int numVst3Parameters = numParameters + 1;

struct Deliverable
{
    const char* name;
    const char* bundleName;
    const char* builtBundle;
    const char* vst2Library;
    int channels;
};

inline const Deliverable deliverables[] = {
    {"Dovrik Compressor Stereo", "DovrikCompressorStereo.vst3", DOVRIK_STEREO_VST3_BUNDLE,
     DOVRIK_STEREO_PLUGIN, 2},
    {"Dovrik Compressor Mono", "DovrikCompressorMono.vst3", DOVRIK_MONO_VST3_BUNDLE, DOVRIK_MONO_PLUGIN, 1},
};

inline std::string testName(const ::testing::TestParamInfo<Deliverable>& test)
{
    return test.param.channels == 2 ? "Stereo" : "Mono";
}

inline std::string bundleOf(const Deliverable& d)
{
    if (const char* dir = std::getenv("DOVRIK_VST3_DIR"))
        return std::string(dir) + "/" + d.bundleName;
    return d.builtBundle;
}

// A loaded bundle with one instance, initialised and connected, not yet started.
struct Loaded
{
    std::unique_ptr<vst3host::Module> module;
    std::unique_ptr<vst3host::Instance> instance;
    explicit operator bool() const { return instance != nullptr; }
    vst3host::Instance* operator->() const { return instance.get(); }
};

inline Loaded load(const Deliverable& d)
{
    Loaded loaded;
    std::string error;
    loaded.module = vst3host::Module::load(bundleOf(d), error);
    if (loaded.module != nullptr)
        loaded.instance = vst3host::Instance::create(*loaded.module, error);
    EXPECT_NE(loaded.instance, nullptr) << error;
    return loaded;
}

// Loaded and started at the test rate and block size.
inline Loaded start(const Deliverable& d)
{
    auto loaded = load(d);
    if (loaded)
    {
        EXPECT_TRUE(loaded->start(sampleRate, maxBlock));
    }
    return loaded;
}

inline std::unique_ptr<dovrik::vst2host::LoadedPlugin> loadVst2(const Deliverable& d, int block = maxBlock)
{
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(d.vst2Library, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        plugin->recordCalls = false;
        plugin->open(sampleRate, block);
    }
    return plugin;
}

// Channels of frames samples each, with the pointer array a host hands over.
struct Channels
{
    Channels(int channels, int frames)
        : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** get() { return pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// A swelling tone with some noise, different per channel and per call.
inline void fillSignal(Channels& c, int frames, int block)
{
    for (std::size_t ch = 0; ch < c.data.size(); ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const double t = (block * 4096 + i) * 0.031 + static_cast<double>(ch);
            c.data[ch][static_cast<std::size_t>(i)] = static_cast<float>(
                0.9 * (0.5 + 0.5 * std::sin(block * 0.05)) * std::sin(t) + 0.004 * std::sin(t * 7.3));
        }
}

inline long differingChannels(const Channels& a, const Channels& b, int frames)
{
    long differing = 0;
    for (std::size_t ch = 0; ch < a.data.size(); ++ch)
        differing += std::memcmp(a.data[ch].data(), b.data[ch].data(),
                                 static_cast<std::size_t>(frames) * sizeof(float)) != 0
                         ? 1
                         : 0;
    return differing;
}
} // namespace vst3_test
