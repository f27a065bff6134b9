// What the format host tests share: the deliverables they load, the framework's message and window
// set-up as a desktop host has it, and the VST 2.4 build as the reference every other format is
// compared with, bit for bit.
#pragma once

#include "PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace format_test
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
constexpr int numParameters = 6;
constexpr int bypassIndex = 5;

struct Deliverable
{
    const char* name;
    const char* vst3Bundle;
    const char* lv2Uri;
    const char* vst2Library;
    int channels;
};

inline const Deliverable deliverables[] = {
    {"Dovrik Compressor Stereo", DOVRIK_STEREO_VST3_BUNDLE, "https://dovrik.audio/plugins/compressor-stereo",
     DOVRIK_STEREO_PLUGIN, 2},
    {"Dovrik Compressor Mono", DOVRIK_MONO_VST3_BUNDLE, "https://dovrik.audio/plugins/compressor-mono",
     DOVRIK_MONO_PLUGIN, 1},
};

inline std::string testName(const ::testing::TestParamInfo<Deliverable>& test)
{
    return test.param.channels == 2 ? "Stereo" : "Mono";
}

// The VST 2.4 build through VSTPluginMain, opened at the test rate and block size.
std::unique_ptr<dovrik::vst2host::LoadedPlugin> loadVst2(const Deliverable& deliverable);

// Feeds the same random blocks (lengths 1 to maxBlock, a swelling tone with some noise) through the
// instance and the VST 2.4 build; before every block, change(block) may set parameters on both.
// Returns how many output samples differ in their bits.
template <typename Change>
long compareWithVst2(juce::AudioPluginInstance& instance, dovrik::vst2host::LoadedPlugin& vst2, int channels,
                     int blocks, Change&& change);

// How many threads of this process, besides the calling one, wake up more than 25 times in half a
// second: a thread that polls every millisecond wakes about 500 times, one that waits for its
// events hardly at all. Counted from each thread's voluntary context switches.
int busyOtherThreads();

// Dispatches the framework's messages for the given time, as a host's event loop does.
void runMessageLoop(int milliseconds);

// The X error handler a desktop host installs: notes the error and carries on. Without a window
// manager some atoms the framework names do not exist, and Xlib's default handler would end the
// test.
void installXErrorHandler();
} // namespace format_test

template <typename Change>
long format_test::compareWithVst2(juce::AudioPluginInstance& instance, dovrik::vst2host::LoadedPlugin& vst2,
                                  int channels, int blocks, Change&& change)
{
    const auto numChannels = static_cast<size_t>(channels);
    std::vector<std::vector<float>> in(numChannels, std::vector<float>(maxBlock));
    std::vector<std::vector<float>> out(numChannels, std::vector<float>(maxBlock));
    std::vector<float*> inputs, outputs;
    for (size_t c = 0; c < numChannels; ++c)
    {
        inputs.push_back(in[c].data());
        outputs.push_back(out[c].data());
    }
    instance.prepareToPlay(sampleRate, maxBlock);
    juce::AudioBuffer<float> buffer(channels, maxBlock);
    juce::MidiBuffer midi;

    std::mt19937 random(23);
    std::uniform_real_distribution<float> noise(-0.005f, 0.005f);
    std::uniform_int_distribution<int> length(1, maxBlock);
    double phase = 0.0;
    long differing = 0;
    for (int block = 0; block < blocks; ++block)
    {
        change(block);
        const int frames = length(random);
        const float level = 0.9f * static_cast<float>(0.5 + 0.5 * std::sin(block * 0.05));
        for (int i = 0; i < frames; ++i, phase += 0.031)
            for (size_t c = 0; c < numChannels; ++c)
                in[c][static_cast<size_t>(i)] =
                    level * static_cast<float>(std::sin(phase + static_cast<double>(c))) + noise(random);

        buffer.setSize(channels, frames, false, false, true);
        for (size_t c = 0; c < numChannels; ++c)
            buffer.copyFrom(static_cast<int>(c), 0, inputs[c], frames);
        instance.processBlock(buffer, midi);
        vst2.processReplacing(inputs.data(), outputs.data(), frames);

        for (size_t c = 0; c < numChannels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const float a = outputs[c][static_cast<size_t>(i)];
                const float b = buffer.getSample(static_cast<int>(c), i);
                differing += std::memcmp(&a, &b, sizeof a) != 0 ? 1 : 0;
            }
    }
    return differing;
}
