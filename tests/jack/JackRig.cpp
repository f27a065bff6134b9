#include "JackRig.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
// The names the tests' servers take, the first free one each time. JACK's registry of servers has
// eight places for the whole machine, and a server that ends while a client hangs on leaves its
// place taken until a server of the same name starts: two fixed names keep every place reclaimed
// (the checks in other hosts take a name each of their own, tests/formats/jack-server.sh).
constexpr int serverNames = 2;

bool serverAnswers()
{
    jack_client_t* probe = openClient("dovrik-test-probe");
    if (probe != nullptr)
        jack_client_close(probe);
    return probe != nullptr;
}

bool alive(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}
} // namespace

JackServer::JackServer(int period)
{
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    const std::string periodText = std::to_string(period);
    for (int slot = 0; slot < serverNames && pid <= 0; ++slot)
    {
        name = "dovrik-jack-test-" + std::to_string(slot);
        useServer(name);
        if (serverAnswers())
            continue; // another test run's
        // A child that dies with this process, however it ends: a test that crashes leaves no server.
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p",
                     periodText.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid <= 0)
            return;
        // Running once a client can open on it, while our jackd still runs (one that found its name
        // taken ends at once).
        bool up = false;
        waitUntil(10.0,
                  [&]
                  {
                      if (!alive(pid))
                          return true;
                      up = serverAnswers() && alive(pid);
                      return up;
                  });
        if (!up)
            stop();
    }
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
    // The semaphores of clients that were still there when it ended stay behind: removed, since
    // the name is ours alone.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    {
        const std::string file = entry.path().filename().string();
        if (file.rfind("jack_sem.", 0) == 0 && file.find("_" + name + "_") != std::string::npos)
            std::filesystem::remove(entry.path(), error);
    }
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
