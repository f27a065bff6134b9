/*
 * Runs a plug-in core as a JACK client, from opening the client to closing it. The calls go in
 * order: open registers the ports, activate prepares the core and starts the callbacks, connect
 * joins ports, and close undoes it all. JACK then drives the static callbacks, which get the
 * engine back from their void pointer and pass the work to its methods. The audio and rate
 * callbacks share the core through two atomic flags, holding and inside. A server shutdown is
 * recorded in gone and reason, and one byte on a descriptor wakes the program.
 */
#include "Engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace dovrik::jack
{
// The core is held by reference and must outlive the engine. The port arrays have two places, so
// its channel count may not exceed 2.
Engine::Engine(PluginCore& coreToRun, int shutdownDescriptorToUse)
    : core(coreToRun), numChannels(coreToRun.identity.numChannels),
      shutdownDescriptor(shutdownDescriptorToUse)
{
}

Engine::~Engine()
{
    close();
}

// Channels count from 0 in the code and from 1 in port names: input channel 0 is "in_1".
std::string Engine::portName(bool input, int channel)
{
    return std::string(input ? "in_" : "out_") + std::to_string(channel + 1);
}

void Engine::quietLibrary()
{
    // The library prints its own lines for every failure; the program says in one line what failed.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
}

bool Engine::nameTaken(const std::string& name)
{
    // JACK 2 answers a taken exact name with a server error, not JackNameNotUnique: a client of a
    // numbered name asks whether the name is there.
    jack_status_t status{};
    jack_client_t* probe =
        jack_client_open("dovrik-name-probe", static_cast<jack_options_t>(JackNoStartServer), &status);
    // Without a server there is no probe, and the answer is false; open then goes on to its own
    // check for a missing server.
    if (probe == nullptr)
        return false;
    char* uuid = jack_get_uuid_for_client_name(probe, name.c_str());
    const bool taken = uuid != nullptr;
    jack_free(uuid);
    jack_client_close(probe);
    return taken;
}

std::optional<OpenError> Engine::open(const std::string& name, bool exactName)
{
    jack_status_t status{};
    const auto options = static_cast<jack_options_t>(JackNoStartServer | (exactName ? JackUseExactName : 0));
    client = jack_client_open(name.c_str(), options, &status);
    if (client == nullptr)
    {
        // The name is checked before the server failure, because a taken exact name can arrive as
        // a server error and would otherwise be reported as "no JACK server is running".
        if ((status & JackNameNotUnique) != 0 || (exactName && nameTaken(name)))
            return OpenError{OpenError::Kind::nameTaken, "the JACK client name " + name + " is taken"};
        if ((status & JackServerFailed) != 0)
            return OpenError{OpenError::Kind::noServer, "no JACK server is running"};
        return OpenError{OpenError::Kind::other, "JACK refused the client " + name};
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto index = static_cast<std::size_t>(c);
        inputPorts[index] = jack_port_register(client, portName(true, c).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsInput, 0);
        outputPorts[index] = jack_port_register(client, portName(false, c).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                JackPortIsOutput, 0);
        if (inputPorts[index] == nullptr || outputPorts[index] == nullptr)
        {
            // Closing the client also drops the ports registered so far, so a failed open leaves
            // no half-built engine behind.
            close();
            return OpenError{OpenError::Kind::other, "JACK refused to register the ports"};
        }
    }

    return std::nullopt;
}

std::optional<OpenError> Engine::activate()
{
    // Prepared before the callbacks exist: JACK calls the rate handler at once when it is set, and
    // then only when the rate changes.
    maxPeriod = static_cast<int>(jack_get_buffer_size(client));
    core.prepare(static_cast<double>(jack_get_sample_rate(client)), maxPeriod);

    // JACK wants its callbacks set before activation. Each is given this pointer, so the engine
    // must stay at its address while the client is open.
    jack_set_process_callback(client, process, this);
    jack_set_buffer_size_callback(client, onBufferSize, this);
    jack_set_sample_rate_callback(client, onSampleRate, this);
    jack_on_info_shutdown(client, onShutdown, this);
    if (jack_activate(client) != 0)
    {
        // The client is gone after this failure; another attempt has to begin with open.
        close();
        return OpenError{OpenError::Kind::other, "JACK refused to activate the client"};
    }
    return std::nullopt;
}

bool Engine::connect(bool input, int channel, const std::string& other, std::string& message)
{
    jack_port_t* theirs = jack_port_by_name(client, other.c_str());
    if (theirs == nullptr)
    {
        message = "no JACK port named " + other;
        return false;
    }
    // A connection runs from an output to an input, so our input needs a port of theirs that is an
    // output, and the reverse.
    const int direction = input ? JackPortIsOutput : JackPortIsInput;
    if ((jack_port_flags(theirs) & direction) == 0 ||
        std::strcmp(jack_port_type(theirs), JACK_DEFAULT_AUDIO_TYPE) != 0)
    {
        message = "the JACK port " + other + " is not an " + (input ? "output" : "input") + " port of audio";
        return false;
    }
    // Indexes without a check: channel must be from 0 to numChannels - 1, and open must have
    // succeeded.
    const auto index = static_cast<std::size_t>(channel);
    const char* ours = jack_port_name(input ? inputPorts[index] : outputPorts[index]);
    // jack_connect takes the source first and the destination second, hence the swapped arguments.
    const int result =
        input ? jack_connect(client, other.c_str(), ours) : jack_connect(client, ours, other.c_str());
    // EEXIST means the two ports are already connected, which is the state asked for and counts as
    // success.
    if (result != 0 && result != EEXIST)
    {
        message = "JACK refused to connect " + std::string(ours) + " and " + other;
        return false;
    }
    return true;
}

void Engine::close()
{
    if (client == nullptr)
        return;
    // After a shutdown the server is gone: the client's memory is freed without talking to it.
    if (!gone.load())
        jack_deactivate(client);
    jack_client_close(client);
    // The null client makes a second close return at once, and the port handles, which died with
    // the client, are cleared with it.
    client = nullptr;
    inputPorts = {};
    outputPorts = {};
}

std::string Engine::clientName() const
{
    // Asked of JACK rather than remembered, since without exactName the server may have numbered
    // the requested name.
    return client != nullptr ? std::string(jack_get_client_name(client)) : std::string();
}

std::string Engine::shutdownReason() const
{
    return std::string(reason.data());
}

void Engine::processBuffers(const float* const* inputs, float* const* outputs, int n)
{
    // Must come before holding is read. If the rate handler raises holding just after that read,
    // it finds inside true and waits; if it raised it earlier, this block is silence. Swapping the
    // two lines would let process and prepare overlap.
    inside.store(true);
    if (holding.load())
        core.silence(outputs, n);
    else
        core.process(inputs, outputs, n);
    inside.store(false);
}

int Engine::sampleRateChanged(jack_nframes_t rate)
{
    holding.store(true);
    // Waits out at most the block in progress; a later block sees holding and stays off
    // core.process. Calling this from within processBuffers would spin forever.
    while (inside.load())
        std::this_thread::yield();
    core.prepare(static_cast<double>(rate), maxPeriod);
    holding.store(false);
    return 0;
}

int Engine::bufferSizeChanged(jack_nframes_t frames)
{
    // Only grows: after periods of 1024 and then 256 it stays 1024. The core gets the value when
    // prepare next runs.
    maxPeriod = std::max(maxPeriod, static_cast<int>(frames));
    return 0;
}

int Engine::process(jack_nframes_t frames, void* engine)
{
    auto& self = *static_cast<Engine*>(engine);
    // Fixed arrays keep the audio thread from allocating; with one channel the second pointers
    // stay null.
    std::array<const float*, 2> inputs{};
    std::array<float*, 2> outputs{};
    for (int c = 0; c < self.numChannels; ++c)
    {
        const auto index = static_cast<std::size_t>(c);
        // Fetched anew in each cycle, because JACK does not promise the same buffer address from
        // one cycle to the next.
        inputs[index] = static_cast<const float*>(jack_port_get_buffer(self.inputPorts[index], frames));
        outputs[index] = static_cast<float*>(jack_port_get_buffer(self.outputPorts[index], frames));
    }
    self.processBuffers(inputs.data(), outputs.data(), static_cast<int>(frames));
    return 0;
}

int Engine::onSampleRate(jack_nframes_t rate, void* engine)
{
    return static_cast<Engine*>(engine)->sampleRateChanged(rate);
}

int Engine::onBufferSize(jack_nframes_t frames, void* engine)
{
    return static_cast<Engine*>(engine)->bufferSizeChanged(frames);
}

void Engine::onShutdown(jack_status_t, const char* why, void* engine)
{
    // Any thread, possibly inside the library's own failure path: only copies and a write.
    auto& self = *static_cast<Engine*>(engine);
    if (why != nullptr)
    {
        std::size_t i = 0;
        // Stops at 255 characters, leaving room for the terminator that shutdownReason relies on.
        for (; i + 1 < self.reason.size() && why[i] != '\0'; ++i)
            self.reason[i] = why[i];
        self.reason[i] = '\0';
    }
    // Stored after the reason, so a thread that sees gone as true also sees the complete text.
    self.gone.store(true);
    if (self.shutdownDescriptor >= 0)
    {
        const char byte = 'g';
        [[maybe_unused]] const auto written = ::write(self.shutdownDescriptor, &byte, 1);
    }
}
} // namespace dovrik::jack
