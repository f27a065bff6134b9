// The built JACK programs on a real JACK server of the test's own (jackd, dummy driver): their sound
// against the renderer's, bit for bit, at several periods and across a period change; signals,
// settings per client name, the NSM session protocol, and each fault with its exit status.
#include "JackRig.h"
#include "RenderProcess.h"
#include "TestAudio.h"

#include "Identity.h"
#include "ParameterTable.h"
#include "PluginCore.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/wait.h>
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

// Runs the program with arguments while body(pid) runs; then waits for it to end (the body ends it,
// or it ends by itself), killing it after ten seconds.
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
        const auto ended = [pid]
        {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                   info.si_pid != 0;
        };
        for (int i = 0; i < 1000 && !ended(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(pid, SIGKILL); // no effect on a child that has ended and waits to be reaped
    };
    return render_test::runRender(arguments, run);
}

struct Played
{
    std::vector<float> recording;
    int xruns = 0; // periods the server was late: the run says nothing then (a loaded machine)
};

// Plays the signal through the running program named client and records it.
Played playThrough(const Deliverable& d, const std::string& client, const std::vector<float>& signal,
                   int period = 256, int changePeriodTo = 0)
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
    // The server's first period again, after an attempt that changed it.
    if (changePeriodTo != 0 && jack_get_buffer_size(rig.player) != static_cast<jack_nframes_t>(period))
        jack_set_buffer_size(rig.player, static_cast<jack_nframes_t>(period));
    // A second of silence: the make-up gain settles, as in the renderer's pre-roll.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rig.changePeriodHalfway = changePeriodTo;
    rig.xruns.store(0);
    EXPECT_TRUE(rig.playAndRecord(10.0));
    return {rig.recording, rig.xruns.load()};
}

// Runs attempt until it reports no xrun, at most three times.
void withoutXruns(const std::function<int()>& attempt)
{
    int xruns = 0;
    for (int i = 0; i < 3; ++i)
        if ((xruns = attempt()) == 0)
            return;
    ADD_FAILURE() << "the server was late in every attempt (" << xruns << " xruns in the last)";
}

float thresholdIn(const Deliverable& d, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dovrik::PluginCore core(d.identity);
    if (!core.loadState(bytes.data(), bytes.size()))
        return 1000.0f;
    return core.nativeValue(dovrik::thresholdIndex);
}

float nativeThreshold(const Deliverable& d, float value)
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
    // Plain names: lambdas below capture them (Clang 14 cannot capture structured bindings).
    const Deliverable* d = GetParam().deliverable;
    const int period = GetParam().period;
    const int changeTo = GetParam().changeTo;
    const auto signal = signalFor(*d);
    const auto expected = rendered(*d, signal, settings);
    ASSERT_EQ(expected.size(), signal.size());

    JackServer server(period);
    ASSERT_TRUE(server.running());
    const Folder config;
    std::vector<std::string> arguments{"--no-gui", "--name", "dovrik-under-test"};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    Played played;
    withoutXruns(
        [&]
        {
            const auto result =
                runProgram(*d, arguments, {"XDG_CONFIG_HOME=" + config.path.string()},
                           [&](pid_t pid)
                           {
                               played = playThrough(*d, "dovrik-under-test", signal, period, changeTo);
                               ::kill(pid, SIGTERM);
                           });
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            return played.xruns;
        });
    const auto& recording = played.recording;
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

bool clientOnServer(const std::string& name);
// Waits until the client is there (true) or five seconds pass.
bool clientOnServerSoon(const std::string& name)
{
    for (int i = 0; i < 500; ++i)
    {
        if (clientOnServer(name))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One line on stderr naming what failed.
void expectOneLine(const render_test::RunResult& result, const std::string& part)
{
    const auto lines = result.errLines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
}

bool clientOnServer(const std::string& name)
{
    jack_status_t status{};
    jack_client_t* probe =
        jack_client_open("dovrik-test-look", static_cast<jack_options_t>(JackNoStartServer), &status);
    if (probe == nullptr)
        return false;
    char* uuid = jack_get_uuid_for_client_name(probe, name.c_str());
    const bool there = uuid != nullptr;
    jack_free(uuid);
    jack_client_close(probe);
    return there;
}

TEST(JackFaults, noServerEndsWithStatus3AndOneLine)
{
    useServer("dovrik-test-none-" + std::to_string(::getpid()));
    const auto result = runProgram(stereo, {"--no-gui"}, {}, [](pid_t) {});
    EXPECT_EQ(result.exitStatus, 3);
    expectOneLine(result, "no JACK server is running");
}

TEST(JackFaults, aTakenNameEndsWithStatus5AndAnUnknownPortWith6LeavingNothingBehind)
{
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder config;
    const std::vector<std::string> environment{"XDG_CONFIG_HOME=" + config.path.string()};
    jack_status_t status{};
    jack_client_t* holder = jack_client_open(
        "dovrik-taken", static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    ASSERT_NE(holder, nullptr);
    const auto taken = runProgram(mono, {"--no-gui", "--name", "dovrik-taken"}, environment, [](pid_t) {});
    EXPECT_EQ(taken.exitStatus, 5);
    expectOneLine(taken, "the JACK client name dovrik-taken is taken");
    jack_client_close(holder);

    for (const char* option : {"--connect-in", "--connect-out"})
    {
        const auto unknown = runProgram(stereo, {"--no-gui", "--name", "dovrik-ports", option, "nosuch:port"},
                                        environment, [](pid_t) {});
        EXPECT_EQ(unknown.exitStatus, 6) << option;
        expectOneLine(unknown, "no JACK port named nosuch:port");
        EXPECT_FALSE(clientOnServer("dovrik-ports"));
    }
    // A port of the wrong direction cannot be connected either.
    const auto wrong =
        runProgram(stereo, {"--no-gui", "--connect-in", "system:playback_1"}, environment, [](pid_t) {});
    EXPECT_EQ(wrong.exitStatus, 6);
    expectOneLine(wrong, "the JACK port system:playback_1 is not an output port of audio");
    // Nothing written for a run that never started.
    EXPECT_TRUE(fs::is_empty(config.path));

    const auto usage = runProgram(stereo, {"--no-gui", "--ratio", "100"}, environment, [](pid_t) {});
    EXPECT_EQ(usage.exitStatus, 2);
    expectOneLine(usage, "--ratio 100: out of range");
}

TEST(JackFaults, theServerGoingAwayEndsWithStatus4AndOneLine)
{
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder config;
    const auto result = runProgram(stereo, {"--no-gui", "--name", "dovrik-orphan"},
                                   {"XDG_CONFIG_HOME=" + config.path.string()},
                                   [&](pid_t)
                                   {
                                       EXPECT_TRUE(clientOnServerSoon("dovrik-orphan"));
                                       // Time to activate after its client appears.
                                       std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                       server.stop();
                                   });
    EXPECT_EQ(result.exitStatus, 4);
    expectOneLine(result, "the JACK server went away");
}

TEST(JackPrograms, endCleanlyOnSigintAndSigtermAndRememberSettingsPerClientName)
{
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder config;
    const std::vector<std::string> environment{"XDG_CONFIG_HOME=" + config.path.string()};
    const auto file = [&](const std::string& name)
    { return config / ("dovrik-compressor/jack/" + name + ".state"); };

    for (const int signal : {SIGINT, SIGTERM})
    {
        const auto result =
            runProgram(stereo, {"--no-gui", "--name", "dovrik-a", "--threshold", "-30"}, environment,
                       [&](pid_t pid)
                       {
                           EXPECT_TRUE(clientOnServerSoon("dovrik-a"));
                           ::kill(pid, signal);
                       });
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(clientOnServer("dovrik-a"));
    }
    EXPECT_EQ(thresholdIn(stereo, file("dovrik-a")), nativeThreshold(stereo, -30.0f));

    // Another name keeps its own; the first name's settings come back at its next start (and are
    // saved again as they ran).
    runProgram(stereo, {"--no-gui", "--name", "dovrik-b", "--threshold", "-10"}, environment,
               [&](pid_t pid)
               {
                   EXPECT_TRUE(clientOnServerSoon("dovrik-b"));
                   ::kill(pid, SIGTERM);
               });
    runProgram(stereo, {"--no-gui", "--name", "dovrik-a"}, environment,
               [&](pid_t pid)
               {
                   EXPECT_TRUE(clientOnServerSoon("dovrik-a"));
                   ::kill(pid, SIGTERM);
               });
    EXPECT_EQ(thresholdIn(stereo, file("dovrik-a")), nativeThreshold(stereo, -30.0f));
    EXPECT_EQ(thresholdIn(stereo, file("dovrik-b")), nativeThreshold(stereo, -10.0f));
}

TEST(JackPrograms, connectWhatTheOptionsNameAndNothingElse)
{
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder config;
    PlayRecord rig(2, std::vector<float>(2, 0.0f));
    ASSERT_TRUE(rig.ok());
    runProgram(mono,
               {"--no-gui", "--name", "dovrik-wired", "--connect-in", "dovrik-test-player:out_2",
                "--connect-out", "dovrik-test-recorder:in_1", "dovrik-test-recorder:in_2"},
               {"XDG_CONFIG_HOME=" + config.path.string()},
               [&](pid_t pid)
               {
                   EXPECT_TRUE(waitForPort(rig.player, "dovrik-wired:out_1", 10.0));
                   const auto connected = [&](const char* a, const char* b)
                   {
                       jack_port_t* port = jack_port_by_name(rig.player, a);
                       return port != nullptr && jack_port_connected_to(port, b) != 0;
                   };
                   for (int i = 0; i < 100 && !connected("dovrik-wired:out_1", "dovrik-test-recorder:in_2");
                        ++i)
                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                   EXPECT_TRUE(connected("dovrik-wired:in_1", "dovrik-test-player:out_2"));
                   EXPECT_FALSE(connected("dovrik-wired:in_1", "dovrik-test-player:out_1"));
                   EXPECT_TRUE(connected("dovrik-wired:out_1", "dovrik-test-recorder:in_1"));
                   EXPECT_TRUE(connected("dovrik-wired:out_1", "dovrik-test-recorder:in_2"));
                   ::kill(pid, SIGTERM);
               });
}

// The server's side of the NSM protocol, on the loopback address: what a session manager sends and
// the messages the client sends back.
// liblo's LO_TT_IMMEDIATE, written without its C compound literal.
constexpr lo_timetag immediately{0U, 1U};

class SessionManager
{
public:
    struct Message
    {
        std::string path;
        std::vector<std::string> strings;
        std::vector<int> numbers;
    };

    SessionManager() : server(lo_server_new_with_proto(nullptr, LO_UDP, nullptr))
    {
        lo_server_add_method(server, nullptr, nullptr, onMessage, this);
    }
    ~SessionManager()
    {
        if (client != nullptr)
            lo_address_free(client);
        lo_server_free(server);
    }
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    std::string url() const
    {
        return "osc.udp://127.0.0.1:" + std::to_string(lo_server_get_port(server)) + "/";
    }

    // The first message to path (whose first string is first, if given) within five seconds.
    std::optional<Message> waitFor(const std::string& path, const std::string& first = "")
    {
        for (int i = 0; i < 100; ++i)
        {
            for (auto it = received.begin(); it != received.end(); ++it)
                if (it->path == path && (first.empty() || (!it->strings.empty() && it->strings[0] == first)))
                {
                    auto message = *it;
                    received.erase(it);
                    return message;
                }
            lo_server_recv_noblock(server, 50);
        }
        return std::nullopt;
    }

    void send(const char* path) { lo_send_from(client, server, immediately, path, ""); }
    void open(const std::string& instance, const std::string& id)
    {
        lo_send_from(client, server, immediately, "/nsm/client/open", "sss", instance.c_str(), "Session",
                     id.c_str());
    }
    void refuse()
    {
        lo_send_from(client, server, immediately, "/error", "sis", "/nsm/server/announce", -1,
                     "not in this session");
    }
    void welcome()
    {
        lo_send_from(client, server, immediately, "/reply", "ssss", "/nsm/server/announce", "Welcome",
                     "test session manager", ":server-control:");
    }

private:
    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                         void* manager)
    {
        auto& self = *static_cast<SessionManager*>(manager);
        Message got{path, {}, {}};
        for (int i = 0; i < argc; ++i)
            // liblo's arguments lie at any alignment: read as bytes.
            if (types[i] == 's')
                got.strings.emplace_back(reinterpret_cast<const char*>(argv[i]));
            else if (types[i] == 'i')
            {
                std::int32_t number = 0;
                std::memcpy(&number, argv[i], sizeof number);
                got.numbers.push_back(number);
            }
        if (self.client == nullptr)
        {
            lo_address from = lo_message_get_source(message);
            self.client = lo_address_new(lo_address_get_hostname(from), lo_address_get_port(from));
        }
        self.received.push_back(got);
        return 0;
    }

    lo_server server;
    lo_address client = nullptr;
    std::vector<Message> received;
};

TEST(JackSession, announcesOpensSavesAndComesBackWithItsSettingsAndName)
{
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder session;
    const std::string instance = session / "Dovrik Compressor Stereo.nDVRK";
    const std::string id = "dovrik-compressor-stereo.nDVRK";
    const std::vector<std::string> sessionSettings{"--threshold", "-30", "--ratio", "8"};
    const auto signal = signalFor(stereo);
    const auto expected = rendered(stereo, signal, sessionSettings);

    // The client's side of a start: announce, open with the session's name and folder, then answer.
    const auto start = [&](SessionManager& manager, pid_t pid)
    {
        const auto announce = manager.waitFor("/nsm/server/announce");
        if (!announce)
            return false;
        EXPECT_EQ(announce->strings,
                  (std::vector<std::string>{"Dovrik Compressor Stereo", "", "dovrik-compressor-stereo"}));
        EXPECT_EQ(announce->numbers, (std::vector<int>{1, 2, static_cast<int>(pid)}));
        manager.welcome();
        manager.open(instance, id);
        const auto opened = manager.waitFor("/reply", "/nsm/client/open");
        EXPECT_TRUE(opened);
        return opened.has_value() && clientOnServerSoon(id);
    };

    {
        SessionManager manager;
        std::vector<std::string> arguments{"--no-gui"};
        arguments.insert(arguments.end(), sessionSettings.begin(), sessionSettings.end());
        const auto result = runProgram(stereo, arguments, {"NSM_URL=" + manager.url()},
                                       [&](pid_t pid)
                                       {
                                           ASSERT_TRUE(start(manager, pid));
                                           manager.send("/nsm/client/save");
                                           EXPECT_TRUE(manager.waitFor("/reply", "/nsm/client/save"));
                                           ::kill(pid, SIGTERM); // NSM's quit
                                       });
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(thresholdIn(stereo, instance + "/settings.state"), nativeThreshold(stereo, -30.0f));
    }
    Played played;
    withoutXruns(
        [&]
        {
            SessionManager manager;
            const auto result = runProgram(stereo, {"--no-gui"}, {"NSM_URL=" + manager.url()},
                                           [&](pid_t pid)
                                           {
                                               ASSERT_TRUE(start(manager, pid));
                                               played = playThrough(stereo, id, signal);
                                               ::kill(pid, SIGTERM);
                                           });
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            return played.xruns;
        });
    EXPECT_EQ(firstDifference(played.recording, expected), -1);
}

TEST(JackSession, aRefusedAnnounceEndsWithStatus7AndOneLine)
{
    JackServer server(256);
    ASSERT_TRUE(server.running());
    SessionManager manager;
    const auto result = runProgram(stereo, {"--no-gui"}, {"NSM_URL=" + manager.url()},
                                   [&](pid_t)
                                   {
                                       ASSERT_TRUE(manager.waitFor("/nsm/server/announce"));
                                       manager.refuse();
                                   });
    EXPECT_EQ(result.exitStatus, 7);
    expectOneLine(result, "the session manager refused the client: not in this session");
}

// The window's tests need an X server: CTest runs them under xvfb-run (jack_window_tests); without
// DISPLAY they skip.
struct XWindows
{
    // The program's windows come and go while the tests look at them: a window gone between two
    // requests is an error the default handler answers by ending this process. Ignored, the
    // request fails and reads as "no such window".
    static int ignoreError(Display*, XErrorEvent*) { return 0; }
    Display* display = []
    {
        XSetErrorHandler(ignoreError);
        return XOpenDisplay(nullptr);
    }();
    ~XWindows()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // The window's title as the framework sets it: WM_NAME, of type UTF8_STRING (which XFetchName
    // does not read).
    std::string title(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, w, XInternAtom(display, "WM_NAME", False), 0, 256, False,
                               AnyPropertyType, &type, &format, &items, &left, &data) == Success &&
            data != nullptr && format == 8)
            text.assign(reinterpret_cast<const char*>(data), items);
        if (data != nullptr)
            XFree(data);
        return text;
    }

    Window find(Window under, const std::string& wanted)
    {
        if (title(under) == wanted)
            return under;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, under, &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count && found == 0; ++i)
                found = find(children[i], wanted);
            if (children != nullptr)
                XFree(children);
        }
        return found;
    }
    Window waitFor(const std::string& wanted)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (const Window w = find(DefaultRootWindow(display), wanted); w != 0)
                return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    bool viewable(Window w)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    bool becomes(Window w, bool shown)
    {
        for (int i = 0; i < 250; ++i)
        {
            if (viewable(w) == shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool hasIcon(Window w)
    {
        const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        for (int i = 0; i < 100; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            const int got = XGetWindowProperty(display, w, icon, 0, 4, False, AnyPropertyType, &type, &format,
                                               &items, &left, &data);
            if (data != nullptr)
                XFree(data);
            if (got == Success && items > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // A user's drag: press at (x, y) of the window, move dy pixels in steps of 10, release.
    void drag(Window w, int x, int y, int dy)
    {
        const auto to = [&](int atY)
        {
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates(display, w, DefaultRootWindow(display), x, atY, &rootX, &rootY, &child);
            XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        };
        to(y);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int moved = 10; moved <= std::abs(dy); moved += 10)
            to(y + (dy < 0 ? -moved : moved));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    // The close button clicked until the window is gone: a click that comes before the window
    // listens for it (a busy machine) is lost, as it would be for a user, who clicks again.
    void closeUntilGone(Window w)
    {
        for (int click = 0; click < 8 && viewable(w); ++click)
        {
            close(w);
            for (int i = 0; i < 50 && viewable(w); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // What a window manager sends when its close button is clicked.
    void close(Window w)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, w, False, NoEventMask, &event);
        XFlush(display);
    }
};

TEST(JackWindow, showsTheEditorWithTitleAndIconAndItsCloseButtonQuits)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X server (CTest runs this under xvfb-run)";
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder config;
    XWindows x;
    ASSERT_NE(x.display, nullptr);
    const auto result = runProgram(mono, {"--name", "dovrik-window", "--threshold", "-12"},
                                   {"XDG_CONFIG_HOME=" + config.path.string()},
                                   [&](pid_t)
                                   {
                                       const Window w = x.waitFor("Dovrik Compressor Mono - dovrik-window");
                                       ASSERT_NE(w, 0u);
                                       EXPECT_TRUE(x.becomes(w, true));
                                       EXPECT_TRUE(x.hasIcon(w));
                                       EXPECT_TRUE(clientOnServer("dovrik-window"));
                                       x.closeUntilGone(w); // and the program ends by itself
                                   });
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(thresholdIn(mono, config / "dovrik-compressor/jack/dovrik-window.state"),
              nativeThreshold(mono, -12.0f));
}

TEST(JackWindow, aDragInTheEditorReachesTheAudio)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X server (CTest runs this under xvfb-run)";
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder config;
    XWindows x;
    ASSERT_NE(x.display, nullptr);
    const auto signal = signalFor(mono);
    Played played;
    const auto result =
        runProgram(mono, {"--name", "dovrik-drag"}, {"XDG_CONFIG_HOME=" + config.path.string()},
                   [&](pid_t)
                   {
                       const Window w = x.waitFor("Dovrik Compressor Mono - dovrik-drag");
                       ASSERT_NE(w, 0u);
                       ASSERT_TRUE(x.becomes(w, true));
                       std::this_thread::sleep_for(std::chrono::milliseconds(300));
                       // Column 1 of the curve view (at 8, 36 in the editor), upwards:
                       // the threshold rises.
                       x.drag(w, 8 + 50, 36 + 230, -60);
                       played = playThrough(mono, "dovrik-drag", signal);
                       x.closeUntilGone(w);
                   });
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(played.xruns, 0);

    // The settings the drag gave, as the program saved them, rendered through the VST 2.4 build.
    std::ifstream in(config / "dovrik-compressor/jack/dovrik-drag.state", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dovrik::PluginCore saved(mono.identity);
    ASSERT_TRUE(saved.loadState(bytes.data(), bytes.size()));
    const dovrik::PluginCore defaults(mono.identity);
    EXPECT_GT(saved.nativeValue(dovrik::thresholdIndex), defaults.nativeValue(dovrik::thresholdIndex));
    std::vector<std::string> options;
    for (int i = 0; i < dovrik::numParameters; ++i)
    {
        char value[32];
        std::snprintf(value, sizeof value, "%d=%.9g", i, static_cast<double>(saved.hostValue(i)));
        options.insert(options.end(), {"--param", value});
    }
    EXPECT_EQ(firstDifference(played.recording, rendered(mono, signal, options)), -1);
}

TEST(JackWindow, showsAFaultAtStartInAWindowTooForWhoStartedItFromTheMenu)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X server (CTest runs this under xvfb-run)";
    useServer("dovrik-test-none-" + std::to_string(::getpid()));
    XWindows x;
    ASSERT_NE(x.display, nullptr);
    const auto result = runProgram(stereo, {}, {},
                                   [&](pid_t)
                                   {
                                       const Window w = x.waitFor("Dovrik Compressor Stereo");
                                       ASSERT_NE(w, 0u);
                                       EXPECT_TRUE(x.becomes(w, true));
                                       x.closeUntilGone(w);
                                   });
    EXPECT_EQ(result.exitStatus, 3);
    expectOneLine(result, "no JACK server is running");
}

TEST(JackWindow, underNsmTheCloseButtonHidesTheWindowAndTheSessionShowsItAgain)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X server (CTest runs this under xvfb-run)";
    JackServer server(256);
    ASSERT_TRUE(server.running());
    const Folder session;
    XWindows x;
    ASSERT_NE(x.display, nullptr);
    SessionManager manager;
    const std::string id = "dovrik-compressor-stereo.nWNDW";
    const auto result = runProgram(stereo, {}, {"NSM_URL=" + manager.url()},
                                   [&](pid_t pid)
                                   {
                                       const auto announce = manager.waitFor("/nsm/server/announce");
                                       ASSERT_TRUE(announce);
                                       EXPECT_EQ(announce->strings.at(1), ":optional-gui:");
                                       manager.welcome();
                                       manager.open(session / "instance", id);
                                       EXPECT_TRUE(manager.waitFor("/reply", "/nsm/client/open"));
                                       EXPECT_TRUE(manager.waitFor("/nsm/client/gui_is_shown"));
                                       const Window w = x.waitFor("Dovrik Compressor Stereo - " + id);
                                       ASSERT_NE(w, 0u);
                                       EXPECT_TRUE(x.becomes(w, true));

                                       x.close(w);
                                       EXPECT_TRUE(manager.waitFor("/nsm/client/gui_is_hidden"));
                                       EXPECT_TRUE(x.becomes(w, false));
                                       EXPECT_TRUE(clientOnServer(id)); // still running

                                       manager.send("/nsm/client/show_optional_gui");
                                       EXPECT_TRUE(manager.waitFor("/nsm/client/gui_is_shown"));
                                       EXPECT_TRUE(x.becomes(w, true));
                                       manager.send("/nsm/client/hide_optional_gui");
                                       EXPECT_TRUE(manager.waitFor("/nsm/client/gui_is_hidden"));
                                       EXPECT_TRUE(x.becomes(w, false));
                                       ::kill(pid, SIGTERM);
                                   });
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}
} // namespace
