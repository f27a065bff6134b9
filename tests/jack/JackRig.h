// What the JACK programs' tests run them against: a jackd of the test's own with the dummy driver,
// ended by its own pid, and a player and a recorder client that play a signal into the program's
// inputs and record its outputs as floats, aligned by counting frames from the cycle the playing
// starts in.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

namespace jack_test
{
// A server of the tests' own, run with the dummy driver at 48 kHz and the given period. The
// environment points every later client (and child) at it, and keeps them from starting one.
class JackServer
{
public:
    explicit JackServer(int period);
    ~JackServer(); // stops it, if it runs
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool running() const { return pid > 0; }
    void stop();
    std::string name;

private:
    pid_t pid = -1;
};

// Points clients at a server name that no server has.
void useServer(const std::string& name);

// Two clients: the player, whose outputs out_1.. play signal (interleaved) once asked to, silence
// before and after; the recorder, whose inputs in_1.. record as many frames from the cycle the
// player started in, counting the frames of each cycle (JACK's frame time jumps at a period change). Separate
// clients, so that the graph player -> program -> recorder has no cycle and all three run in the same period.
class PlayRecord
{
public:
    PlayRecord(int channels, std::vector<float> signal);
    ~PlayRecord();
    PlayRecord(const PlayRecord&) = delete;
    PlayRecord& operator=(const PlayRecord&) = delete;

    bool ok() const { return player != nullptr && recorder != nullptr; }
    // Connects the player's outputs to client's in_N and client's out_N to the recorder's inputs.
    bool connectTo(const std::string& client);
    // Starts playing at the next period and waits (up to the timeout) until the recording is whole
    // (and the period has changed, if asked).
    bool playAndRecord(double timeoutSeconds);
    // Changes the server's period while playing, once half the signal has played.
    int changePeriodHalfway = 0;

    std::vector<float> recording; // interleaved, as long as the signal
    // Periods the server reported late (xruns) since the clients started: a loaded machine's
    // fault, after which a cycle may have been skipped for one of the clients.
    std::atomic<int> xruns{0};
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;

private:
    static int playCycle(jack_nframes_t frames, void* rig);
    static int recordCycle(jack_nframes_t frames, void* rig);
    static int onXrun(void* rig);

    const int channels;
    const std::vector<float> signal;
    const std::size_t frames;
    std::vector<jack_port_t*> outputs;
    std::vector<jack_port_t*> inputs;
    std::atomic<bool> go{false};
    std::atomic<bool> started{false};
    std::atomic<std::size_t> played{0};
    std::atomic<std::size_t> recorded{0};
};

// Waits until the port exists (true) or the timeout passes.
bool waitForPort(jack_client_t* client, const std::string& port, double timeoutSeconds);
// Waits until the client has gone from the server (true) or the timeout passes.
bool waitForClientGone(jack_client_t* client, const std::string& name, double timeoutSeconds);
} // namespace jack_test
