// The JACK program's parts without a server: the command line, the engine's process, buffer-size
// and sample-rate handlers against the core driven as a plug-in host drives it, and the settings file.
#include "AllocationCounter.h"
#include "Engine.h"
#include "Options.h"
#include "Presets.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
using namespace dovrik;
using namespace dovrik::jack;

struct OptionCase
{
    std::vector<std::string> arguments;
    const char* error; // empty: accepted
};

TEST(JackOptions, acceptsTheRenderersParameterNamesAndRefusesWhatItRefuses)
{
    const OptionCase cases[] = {
        {{"--ratio", "4", "--threshold", "-24", "--attack=2", "--release", "80", "--makeup", "6"}, ""},
        {{"--ratio", "1:60"}, ""},
        {{"--ratio", "60:1"}, ""},
        {{"--bypass"}, ""},
        {{"--bypass=off"}, ""},
        {{"--ratio", "61"}, "--ratio 61: out of range (1:60 to 60:1)"},
        {{"--threshold", "-41"}, "--threshold -41: out of range (-40 to +40 dB)"},
        {{"--attack", "501"}, "--attack 501: out of range (0 to 500 ms)"},
        {{"--makeup", "loud"}, "--makeup loud: not a level in dB"},
        {{"--bypass=maybe"}, "--bypass maybe: not a switch (write on or off)"},
        {{"--ratio"}, "--ratio needs a value"},
        {{"--no-gui=yes"}, "--no-gui takes no value"},
        {{"--loud"}, "unknown option --loud (see --help)"},
        {{"input.wav"}, "unexpected argument input.wav (see --help)"},
        {{"--connect-in"}, "--connect-in needs 1 to 8 ports"},
        {{"--name", ""}, "--name needs a client name"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        try
        {
            parseOptions(c.arguments);
        }
        catch (const UsageError& e)
        {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.arguments[0];
    }
}

TEST(JackOptions, keepsTheParametersInOrderAndThePortsUpToTheNextOption)
{
    const auto options =
        parseOptions({"--threshold", "-10", "--connect-in", "a:1", "b:2", "--threshold", "-20", "--bypass",
                      "--connect-out", "c:3", "--no-gui", "--name", "live"});
    ASSERT_EQ(options.parameters.size(), 3u);
    EXPECT_EQ(options.parameters[1], std::make_pair(int(thresholdIndex), -20.0f));
    EXPECT_EQ(options.parameters[2], std::make_pair(int(bypassIndex), 1.0f));
    EXPECT_EQ(options.connectIn, (std::vector<std::string>{"a:1", "b:2"}));
    EXPECT_EQ(options.connectOut, (std::vector<std::string>{"c:3"}));
    EXPECT_TRUE(options.noGui);
    EXPECT_EQ(options.name, "live");
}

TEST(JackOptions, startAFactoryPresetFromItsValuesWhichAnOptionBesideItOverrides)
{
    const auto& preset = factoryPresets[2];
    const Options options = parseOptions({"--makeup", "9", "--preset", "sung VOCAL"});
    ASSERT_EQ(options.parameters.size(), static_cast<std::size_t>(numControls) + 1);
    for (int c = 0; c < numControls; ++c)
        EXPECT_EQ(options.parameters[static_cast<std::size_t>(c)],
                  std::make_pair(c, preset.controls[static_cast<std::size_t>(c)]));
    EXPECT_EQ(options.parameters.back(), std::make_pair(static_cast<int>(makeupGainIndex), 9.0f));
    EXPECT_THROW(parseOptions({"--preset", "Nothing"}), UsageError);
}

TEST(JackOptions, pairsOnePortWithEveryChannelAndExtraPortsWithTheLast)
{
    using Pairs = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(portPairs({"mic"}, 2), (Pairs{{0, "mic"}, {1, "mic"}}));
    EXPECT_EQ(portPairs({"l", "r"}, 2), (Pairs{{0, "l"}, {1, "r"}}));
    EXPECT_EQ(portPairs({"l", "r"}, 1), (Pairs{{0, "l"}, {0, "r"}}));
    EXPECT_EQ(portPairs({}, 2), Pairs{});
}

// A signal that crosses the threshold, per channel.
std::vector<float> testSignal(int frames, int channel)
{
    std::vector<float> s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<std::size_t>(i)] =
            0.5f * std::sin(0.01f * static_cast<float>(i * (channel + 1))) * (i % 4000 < 2000 ? 1.0f : 0.05f);
    return s;
}

// Runs frames of the test signal through, in blocks of the given lengths in turn (the last repeats).
std::vector<float> runBlocks(const std::function<void(const float* const*, float* const*, int)>& process,
                             int channels, int frames, const std::vector<int>& blocks,
                             const std::function<void(int)>& beforeBlock = {})
{
    std::vector<std::vector<float>> in;
    for (int c = 0; c < channels; ++c)
        in.push_back(testSignal(frames, c));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(in[0].size()));
    int done = 0;
    for (std::size_t b = 0; done < frames; ++b)
    {
        const int n = std::min(blocks[std::min(b, blocks.size() - 1)], frames - done);
        if (beforeBlock)
            beforeBlock(static_cast<int>(b));
        const float* inputs[2];
        float* outputs[2];
        for (int c = 0; c < channels; ++c)
        {
            inputs[c] = in[static_cast<std::size_t>(c)].data() + done;
            outputs[c] = out[static_cast<std::size_t>(c)].data() + done;
        }
        process(inputs, outputs, n);
        done += n;
    }
    std::vector<float> all;
    for (const auto& o : out)
        all.insert(all.end(), o.begin(), o.end());
    return all;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

void compressHard(PluginCore& core)
{
    core.setNativeValue(ratioIndex, 8.0f);
    core.setNativeValue(thresholdIndex, -30.0f);
    core.setNativeValue(attackIndex, 1.0f);
}

TEST(JackEngine, soundsAsTheCoreAcrossABufferSizeChange)
{
    for (const Identity* identity : {&stereoIdentity, &monoIdentity})
    {
        PluginCore reference(*identity);
        compressHard(reference);
        reference.prepare(48000.0, 1024);
        const auto expected = runBlocks([&](auto in, auto out, int n) { reference.process(in, out, n); },
                                        identity->numChannels, 20000, {1024});

        PluginCore core(*identity);
        compressHard(core);
        core.prepare(48000.0, 256);
        Engine engine(core, -1);
        const auto got = runBlocks([&](auto in, auto out, int n) { engine.processBuffers(in, out, n); },
                                   identity->numChannels, 20000, {256, 256, 256, 64, 64, 64, 2048},
                                   [&](int block)
                                   {
                                       if (block == 3)
                                           engine.bufferSizeChanged(64);
                                       if (block == 6)
                                           engine.bufferSizeChanged(2048);
                                   });
        EXPECT_TRUE(sameBits(got, expected)) << identity->name;
    }
}

TEST(JackEngine, reinitialisesAtANewSampleRateAsAPluginHostDoes)
{
    for (const double rate : {44100.0, 96000.0, 22050.5})
    {
        // A host changing the rate: prepareToPlay again, at the new rate.
        PluginCore reference(stereoIdentity);
        compressHard(reference);
        reference.prepare(48000.0, 256);
        runBlocks([&](auto in, auto out, int n) { reference.process(in, out, n); }, 2, 5000, {256});
        reference.prepare(rate, 256);
        const auto expected =
            runBlocks([&](auto in, auto out, int n) { reference.process(in, out, n); }, 2, 10000, {256});

        PluginCore core(stereoIdentity);
        compressHard(core);
        core.prepare(48000.0, 256);
        Engine engine(core, -1);
        runBlocks([&](auto in, auto out, int n) { engine.processBuffers(in, out, n); }, 2, 5000, {256});
        EXPECT_EQ(engine.sampleRateChanged(static_cast<jack_nframes_t>(rate)), 0);
        EXPECT_EQ(core.compressor->sampleRate,
                  dovrik_compressor::truncateRate(static_cast<float>(static_cast<jack_nframes_t>(rate))));
        const auto got =
            runBlocks([&](auto in, auto out, int n) { engine.processBuffers(in, out, n); }, 2, 10000, {256});
        EXPECT_TRUE(sameBits(got, expected)) << rate;
    }
}

TEST(JackEngine, holdsTheAudioOffWhileTheRateChangesOnAnotherThread)
{
    // JACK calls the rate handler on its notification thread while the process thread runs; the
    // handler holds the audio off (silence) while it prepares the core. In the ThreadSanitizer
    // build a prepare beside a process shows as a race.
    PluginCore core(stereoIdentity);
    compressHard(core);
    core.prepare(48000.0, 256);
    Engine engine(core, -1);
    std::atomic<bool> done{false};
    bool finite = true;
    std::thread audio(
        [&]
        {
            std::vector<float> in = testSignal(256, 0), out0(256), out1(256);
            const float* inputs[2] = {in.data(), in.data()};
            float* outputs[2] = {out0.data(), out1.data()};
            while (!done.load())
            {
                engine.processBuffers(inputs, outputs, 256);
                for (const float v : out0)
                    finite = finite && std::isfinite(v);
            }
        });
    for (int i = 0; i < 200; ++i)
        engine.sampleRateChanged(i % 2 == 0 ? 44100 : 48000);
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_EQ(core.compressor->sampleRate, dovrik_compressor::truncateRate(48000.0f));
}

TEST(JackEngine, processesWithoutAllocating)
{
    PluginCore core(stereoIdentity);
    core.prepare(48000.0, 1024);
    Engine engine(core, -1);
    std::vector<float> in(1024, 0.25f), out0(1024), out1(1024);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    dovrik_test::startCountingAllocations();
    for (int i = 0; i < 100; ++i)
        engine.processBuffers(inputs, outputs, 1024);
    core.setBypass(true);
    for (int i = 0; i < 100; ++i)
        engine.processBuffers(inputs, outputs, 64);
    EXPECT_EQ(dovrik_test::stopCountingAllocations(), 0u);
}

TEST(JackSettings, liveInTheUsersConfigFolderOneFilePerClientName)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved != nullptr ? saved : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(userSettingsPath("live mic"), "/cfg/dovrik-compressor/jack/live mic.state");
    EXPECT_EQ(userSettingsPath("a/b"), "/cfg/dovrik-compressor/jack/a_b.state");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(userSettingsPath("x"), "/home/someone/.config/dovrik-compressor/jack/x.state");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userSettingsPath("x"), "/home/someone/.config/dovrik-compressor/jack/x.state");
    if (saved != nullptr)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
}

TEST(JackSettings, comeBackAsSavedAndADamagedFileChangesNothing)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("dovrik-jack-unit-" + std::to_string(getpid()));
    const auto path = (folder / "deep" / "x.state").string();
    PluginCore core(stereoIdentity);
    compressHard(core);
    std::string message;
    ASSERT_TRUE(saveSettings(core, path, message)) << message;

    PluginCore loaded(stereoIdentity);
    EXPECT_TRUE(loadSettings(loaded, path));
    EXPECT_EQ(loaded.saveState(), core.saveState());

    {
        std::ofstream damaged(path, std::ios::binary | std::ios::trunc);
        damaged << "not a chunk";
    }
    PluginCore fresh(stereoIdentity);
    const auto defaults = fresh.saveState();
    EXPECT_FALSE(loadSettings(fresh, path));
    EXPECT_FALSE(loadSettings(fresh, (folder / "missing.state").string()));
    EXPECT_EQ(fresh.saveState(), defaults);

    // A folder where the file should be: a failure with a message, never a success.
    std::filesystem::create_directories(folder / "blocked.state");
    EXPECT_FALSE(saveSettings(core, (folder / "blocked.state").string(), message));
    EXPECT_NE(message.find("cannot write"), std::string::npos);
    std::filesystem::remove_all(folder);
}
} // namespace
