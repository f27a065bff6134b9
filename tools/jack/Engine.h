// The JACK client around one plug-in core: the deliverable's channels as input and output ports, the
// process callback that runs the core on JACK's buffers, the buffer-size and sample-rate handlers,
// and the server's shutdown reported to the program's own loop.
#pragma once

#include "PluginCore.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>

namespace dovrik::jack
{
struct OpenError
{
    enum class Kind
    {
        noServer,
        nameTaken,
        other
    };
    Kind kind;
    std::string message;
};

class Engine
{
public:
    // shutdownDescriptor: written one byte when the server goes away (-1: none).
    Engine(PluginCore& core, int shutdownDescriptor);
    ~Engine(); // closes the client

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the client without starting a server and registers the ports. exactName: a taken name is
    // an error instead of being numbered. Returns the error, or nothing.
    std::optional<OpenError> open(const std::string& name, bool exactName);
    // Prepares the core for the server's rate and period, sets the callbacks and activates; the audio
    // runs from here on. Returns the error, or nothing.
    std::optional<OpenError> activate();
    // Connects our port `channel` of the inputs (or outputs) to the JACK port `other`. False with a
    // message when there is no such port or JACK refuses.
    bool connect(bool input, int channel, const std::string& other, std::string& message);
    // Deactivates and closes the client, unregistering the ports. Safe to call twice.
    void close();

    std::string clientName() const;
    bool serverGone() const { return gone.load(); }
    // The server's reason for a shutdown, once serverGone().
    std::string shutdownReason() const;

    // The process callback's work on buffers found: runs the core, unless a rate change is being
    // applied (then silence). Audio thread; never allocates, locks or waits.
    void processBuffers(const float* const* inputs, float* const* outputs, int n);
    // The sample-rate handler: the core re-initialised as a host's new rate re-initialises a plug-in
    // (PluginCore::prepare), with the process callback held off meanwhile. JACK's notification thread.
    int sampleRateChanged(jack_nframes_t rate);
    // The buffer-size handler: nothing to change, since the core runs any block length in the same
    // sub-blocks; the audio stays the same bit for bit. JACK's notification thread.
    int bufferSizeChanged(jack_nframes_t frames);

    static std::string portName(bool input, int channel); // "in_1", "out_2"
    // Keeps the JACK library's own messages off the terminal. Before any client is opened.
    static void quietLibrary();
    // Whether a client of this name is on the server. Opens a client of its own for the question.
    static bool nameTaken(const std::string& name);

    PluginCore& core;

private:
    static int process(jack_nframes_t frames, void* engine);
    static int onSampleRate(jack_nframes_t rate, void* engine);
    static int onBufferSize(jack_nframes_t frames, void* engine);
    static void onShutdown(jack_status_t code, const char* reason, void* engine);

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> inputPorts{};
    std::array<jack_port_t*, 2> outputPorts{};
    const int numChannels;
    const int shutdownDescriptor;
    // The longest period announced so far, for prepare. Notification thread.
    int maxPeriod = 0;

    // The rate handler's hold on the audio: it raises holding, then waits until the audio thread is
    // not inside; the audio thread marks itself inside before it reads holding. Both sequentially
    // consistent, so that one of the two always sees the other.
    std::atomic<bool> holding{false};
    std::atomic<bool> inside{false};

    // Set by JACK's shutdown callback (any thread), with the reason copied into a fixed buffer.
    std::atomic<bool> gone{false};
    std::array<char, 256> reason{};
};
} // namespace dovrik::jack
