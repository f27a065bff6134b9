#include "JackRig.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace jack_test
{
namespace
{
using Clock = std::chrono::steady_clock;

bool waitUntil(double seconds, const auto& condition)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

jack_client_t* openClient(const char* name)
{
    jack_status_t status{};
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
}
} // namespace

void useServer(const std::string& name)
{
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
}

namespace
{
// Named by the process and a count, so that no server reuses the name of one just stopped.
std::string freshServerName()
{
    static int count = 0;
    return "dovrik-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}
} // namespace

JackServer::JackServer(int period) : name(freshServerName())
{
    useServer(name);
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    const std::string periodText = std::to_string(period);
    const char* arguments[] = {"jackd", "-n", name.c_str(),       "-d",   "dummy", "-r",
                               "48000", "-p", periodText.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, "jackd", &actions, nullptr, const_cast<char* const*>(arguments), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0)
        return;
    // Running once a client can open on it.
    const bool up = waitUntil(10.0,
                              []
                              {
                                  jack_client_t* probe = openClient("dovrik-test-probe");
                                  if (probe != nullptr)
                                      jack_client_close(probe);
                                  return probe != nullptr;
                              });
    if (!up)
        stop();
}

JackServer::~JackServer()
{
    stop();
}

void JackServer::stop()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

PlayRecord::PlayRecord(int channelCount, std::vector<float> signalToPlay)
    : recording(signalToPlay.size(), 0.0f), channels(channelCount), signal(std::move(signalToPlay)),
      frames(signal.size() / static_cast<std::size_t>(channelCount))
{
    player = openClient("dovrik-test-player");
    recorder = openClient("dovrik-test-recorder");
    if (!ok())
        return;
    for (int c = 0; c < channels; ++c)
    {
        const std::string index = std::to_string(c + 1);
        outputs.push_back(jack_port_register(player, ("out_" + index).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                             JackPortIsOutput, 0));
        inputs.push_back(jack_port_register(recorder, ("in_" + index).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsInput, 0));
    }
    jack_set_process_callback(player, playCycle, this);
    jack_set_process_callback(recorder, recordCycle, this);
    jack_set_xrun_callback(player, onXrun, this);
    jack_activate(player);
    jack_activate(recorder);
}

PlayRecord::~PlayRecord()
{
    for (auto* client : {player, recorder})
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
}

bool PlayRecord::connectTo(const std::string& client)
{
    for (int c = 0; c < channels; ++c)
    {
        const std::string index = std::to_string(c + 1);
        if (jack_connect(player, jack_port_name(outputs[static_cast<std::size_t>(c)]),
                         (client + ":in_" + index).c_str()) != 0 ||
            jack_connect(recorder, (client + ":out_" + index).c_str(),
                         jack_port_name(inputs[static_cast<std::size_t>(c)])) != 0)
            return false;
    }
    return true;
}

bool PlayRecord::playAndRecord(double timeoutSeconds)
{
    go.store(true);
    bool changed = changePeriodHalfway == 0;
    return waitUntil(timeoutSeconds,
                     [&]
                     {
                         if (!changed && played.load() >= frames / 2)
                         {
                             changed = true;
                             if (jack_set_buffer_size(player,
                                                      static_cast<jack_nframes_t>(changePeriodHalfway)) != 0)
                                 return true; // failed: said below
                         }
                         return recorded.load() >= frames;
                     }) &&
           (changePeriodHalfway == 0 ||
            jack_get_buffer_size(player) == static_cast<jack_nframes_t>(changePeriodHalfway));
}

int PlayRecord::playCycle(jack_nframes_t n, void* rig)
{
    auto& self = *static_cast<PlayRecord*>(rig);
    if (self.go.load() && !self.started.load())
        self.started.store(true);
    const std::size_t from = self.played.load();
    for (int c = 0; c < self.channels; ++c)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(self.outputs[static_cast<std::size_t>(c)], n));
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const std::size_t frame = from + i;
            out[i] = self.started.load() && frame < self.frames
                         ? self.signal[frame * static_cast<std::size_t>(self.channels) +
                                       static_cast<std::size_t>(c)]
                         : 0.0f;
        }
    }
    if (self.started.load())
        self.played.store(from + n);
    return 0;
}

int PlayRecord::onXrun(void* rig)
{
    static_cast<PlayRecord*>(rig)->xruns.fetch_add(1);
    return 0;
}

int PlayRecord::recordCycle(jack_nframes_t n, void* rig)
{
    auto& self = *static_cast<PlayRecord*>(rig);
    if (!self.started.load())
        return 0;
    // Frames since the player's first cycle, counted in the recorder's own cycles: the player, the
    // program and the recorder all run in each cycle, the recorder last.
    const std::size_t offset = self.recorded.load();
    for (int c = 0; c < self.channels; ++c)
    {
        const auto* in =
            static_cast<const float*>(jack_port_get_buffer(self.inputs[static_cast<std::size_t>(c)], n));
        for (jack_nframes_t i = 0; i < n && offset + i < self.frames; ++i)
            self.recording[(offset + i) * static_cast<std::size_t>(self.channels) +
                           static_cast<std::size_t>(c)] = in[i];
    }
    self.recorded.store(std::min(self.frames, offset + n));
    return 0;
}

bool waitForPort(jack_client_t* client, const std::string& port, double timeoutSeconds)
{
    return waitUntil(timeoutSeconds, [&] { return jack_port_by_name(client, port.c_str()) != nullptr; });
}

bool waitForClientGone(jack_client_t* client, const std::string& name, double timeoutSeconds)
{
    return waitUntil(timeoutSeconds,
                     [&]
                     {
                         char* uuid = jack_get_uuid_for_client_name(client, name.c_str());
                         jack_free(uuid);
                         return uuid == nullptr;
                     });
}
} // namespace jack_test
