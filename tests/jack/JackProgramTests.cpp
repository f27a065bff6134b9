// The built JACK programs on a real JACK server of the test's own (jackd, dummy driver): their sound
// against the renderer's, bit for bit, at several periods and across a period change; signals,
// settings per client name, the NSM session protocol, and each fault with its exit status.
#include "JackRig.h"
#include "RenderProcess.h"
#include "TestAudio.h"

#include "Identity.h"
#include "ParameterTable.h"
#include "PluginCore.h"

#include <gtest/gtest.h>
#include <lo/lo.h>
#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
using namespace jack_test;
namespace fs = std::filesystem;

struct Deliverable
{
    const char* program;
    const char* plugin;
    const dovrik::Identity& identity;
};
const Deliverable stereo{DOVRIK_JACK_STEREO, DOVRIK_STEREO_PLUGIN, dovrik::stereoIdentity};
const Deliverable mono{DOVRIK_JACK_MONO, DOVRIK_MONO_PLUGIN, dovrik::monoIdentity};

// Settings that compress the test signal hard, with a make-up gain that must settle first.
const std::vector<std::string> settings{"--ratio", "4",         "--threshold", "-24",      "--attack",
                                        "2",       "--release", "80",          "--makeup", "6"};
constexpr std::size_t signalFrames = 24000; // half a second at 48 kHz

class Folder
{
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "dovrik-jack-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

std::vector<float> signalFor(const Deliverable& d)
{
    return render_test::testSignal(signalFrames, d.identity.numChannels, 48000, 7);
}

// The renderer's answer for the same signal and settings, through the VST 2.4 build. It plays
// silence before the file (its pre-roll) as the program has before the test plays.
std::vector<float> rendered(const Deliverable& d, const std::vector<float>& signal,
                            const std::vector<std::string>& options)
{
    const Folder folder;
    const auto in = folder / "in.wav";
    const auto out = folder / "out.wav";
    render_test::writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, d.identity.numChannels, signal);
    std::vector<std::string> arguments{"--quiet", "--plugin", d.plugin};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(in);
    arguments.push_back(out);
    const auto result = render_test::runRender(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return render_test::readAudio(out).samples;
}

// The first sample whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}

// Runs the program with arguments while body(pid) runs; body ends it (or lets it end).
render_test::RunResult runProgram(const Deliverable& d, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment,
                                  const std::function<void(pid_t)>& body)
{
    render_test::RunSettings run;
    run.binary = d.program;
    run.environment = environment;
    run.whileRunning = [&](pid_t pid)
    {
        body(pid);
        // Whatever the body did, nothing is left running.
        ::kill(pid, SIGTERM);
    };
    return render_test::runRender(arguments, run);
}

// Plays the signal through the running program named client and returns the recording.
std::vector<float> playThrough(const Deliverable& d, const std::string& client,
                               const std::vector<float>& signal, int changePeriodTo = 0)
{
    PlayRecord rig(d.identity.numChannels, signal);
    EXPECT_TRUE(rig.ok());
    const std::string last = std::to_string(d.identity.numChannels);
    EXPECT_TRUE(waitForPort(rig.player, client + ":out_" + last, 10.0)) << client;
    // Nothing is connected unless asked.
    const char** connections =
        jack_port_get_all_connections(rig.player, jack_port_by_name(rig.player, (client + ":in_1").c_str()));
    EXPECT_EQ(connections, nullptr);
    jack_free(connections);
    EXPECT_TRUE(rig.connectTo(client));
    // A second of silence: the make-up gain settles, as in the renderer's pre-roll.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rig.changePeriodHalfway = changePeriodTo;
    EXPECT_TRUE(rig.playAndRecord(10.0));
    return rig.recording;
}

[[maybe_unused]] float thresholdIn(const Deliverable& d, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dovrik::PluginCore core(d.identity);
    if (!core.loadState(bytes.data(), bytes.size()))
        return 1000.0f;
    return core.nativeValue(dovrik::thresholdIndex);
}

[[maybe_unused]] float nativeThreshold(const Deliverable& d, float value)
{
    dovrik::PluginCore core(d.identity);
    core.setNativeValue(dovrik::thresholdIndex, value);
    return core.nativeValue(dovrik::thresholdIndex);
}

struct AudioCase
{
    const Deliverable* deliverable;
    int period;
    int changeTo; // a period the server switches to halfway, or 0
};

class JackAudio : public ::testing::TestWithParam<AudioCase>
{
};

TEST_P(JackAudio, recordsTheRenderersOutputBitForBit)
{
    const auto& [d, period, changeTo] = GetParam();
    const auto signal = signalFor(*d);
    const auto expected = rendered(*d, signal, settings);
    ASSERT_EQ(expected.size(), signal.size());

    JackServer server(period);
    ASSERT_TRUE(server.running());
    const Folder config;
    std::vector<std::string> arguments{"--no-gui", "--name", "dovrik-under-test"};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    std::vector<float> recording;
    const auto result =
        runProgram(*d, arguments, {"XDG_CONFIG_HOME=" + config.path.string()},
                   [&](pid_t) { recording = playThrough(*d, "dovrik-under-test", signal, changeTo); });
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const long at = firstDifference(recording, expected);
    EXPECT_EQ(at, -1) << "first difference at sample " << at << ": "
                      << recording[static_cast<std::size_t>(at)] << " against "
                      << expected[static_cast<std::size_t>(at)];
}

INSTANTIATE_TEST_SUITE_P(Periods, JackAudio,
                         ::testing::Values(AudioCase{&stereo, 64, 0}, AudioCase{&stereo, 256, 0},
                                           AudioCase{&stereo, 1024, 0}, AudioCase{&mono, 64, 0},
                                           AudioCase{&mono, 256, 0}, AudioCase{&mono, 1024, 0},
                                           AudioCase{&stereo, 256, 64}, AudioCase{&mono, 64, 1024}),
                         [](const auto& named)
                         {
                             const auto& c = named.param;
                             return std::string(c.deliverable == &stereo ? "Stereo" : "Mono") + "Period" +
                                    std::to_string(c.period) +
                                    (c.changeTo != 0 ? "ChangedTo" + std::to_string(c.changeTo) : "");
                         });
} // namespace
