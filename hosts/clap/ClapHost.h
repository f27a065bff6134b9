// A small CLAP host for the tests: opens a .clap library (dlopen, or LoadLibrary on Windows; then
// clap_entry), creates plug-ins through its factory with a host of ours that records what the
// plug-in asks of it (parameter flushes and rescans, state marked dirty, descriptors to watch), and
// drives them through raw calls.
#pragma once

#include "ClapInterface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dovrik_clap_test
{
class Library
{
public:
    // Null, with a one-line reason in error, when the file does not load, exports no clap_entry,
    // declares another major version, refuses init or has no plug-in factory.
    static std::unique_ptr<Library> open(const std::string& path, std::string& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const clap_plugin_entry_t& entry() const { return *entryPoint; }
    const clap_plugin_factory_t& factory() const { return *pluginFactory; }

private:
    Library() = default;
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

// Events handed to process or flush: a list built before the call, so the call itself allocates
// nothing on the host's side.
class InputEvents
{
public:
    InputEvents();
    void addValue(std::uint32_t time, clap_id id, double value);
    // Any bytes as one event, for the hostile cases.
    void addRaw(const void* event, std::size_t size);
    void clear();
    const clap_input_events_t* list() const { return &events; }
    std::size_t count() const { return offsets.size(); }

private:
    std::vector<std::max_align_t> storage;
    std::vector<std::size_t> offsets;
    std::size_t used = 0;
    clap_input_events_t events;
};

// What the plug-in pushes, kept as parameter events (kind, id, value); room for many without
// allocating.
struct OutputEvent
{
    std::uint16_t type;
    clap_id id;
    double value;
};
class OutputEvents
{
public:
    OutputEvents();
    const clap_output_events_t* list() const { return &events; }
    std::vector<OutputEvent> received;
    bool refuse = false; // answer every push with false

private:
    clap_output_events_t events;
};

class Instance
{
public:
    // Creates and inits the plug-in; plugin() is null when either fails.
    Instance(const Library& library, const char* id, bool offerFdSupport = false);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t* plugin() const { return clapPlugin; }
    template <typename Extension> const Extension* extension(const char* id) const
    {
        return static_cast<const Extension*>(clapPlugin->get_extension(clapPlugin, id));
    }

    bool activate(double sampleRate, std::uint32_t maxFrames);
    void deactivate();
    // One block on channels runs of frames samples; events may be null.
    clap_process_status process(const float* const* inputs, float* const* outputs, std::uint32_t channels,
                                std::uint32_t frames, const InputEvents* in = nullptr,
                                OutputEvents* out = nullptr);

    // The same with the second input port, the key, of keyChannels runs (key null: no buffers).
    clap_process_status processWithKey(const float* const* inputs, float* const* outputs,
                                       std::uint32_t channels, const float* const* key,
                                       std::uint32_t keyChannels, std::uint32_t frames,
                                       const InputEvents* in = nullptr);
    double value(clap_id id) const;
    std::vector<unsigned char> saveState() const;
    bool loadState(const std::vector<unsigned char>& bytes) const;

    // What the plug-in asked of the host.
    int flushRequests = 0;
    int valueRescans = 0;
    int dirtyMarks = 0;
    std::set<int> fds;

private:
    static const void* hostExtension(const clap_host_t* host, const char* id);
    clap_host_t host{};
    bool offerFds;
    const clap_plugin_t* clapPlugin = nullptr;
    bool active = false;
    bool processing = false;
};

// Streams over memory: the output stream takes at most chunk bytes a call; the input stream gives
// at most chunk bytes a call.
struct MemoryOut
{
    explicit MemoryOut(std::size_t chunk = SIZE_MAX, std::size_t failAfter = SIZE_MAX);
    std::vector<unsigned char> bytes;
    std::size_t chunk;
    std::size_t failAfter; // bytes taken before every later write fails
    clap_ostream_t stream;
};
struct MemoryIn
{
    explicit MemoryIn(std::vector<unsigned char> data, std::size_t chunk = SIZE_MAX);
    std::vector<unsigned char> bytes;
    std::size_t chunk;
    std::size_t position = 0;
    // Hostile streams: answer more than asked, -1 at the end, or never end.
    bool overstate = false;
    bool failAtEnd = false;
    bool endless = false;
    clap_istream_t stream;
};
} // namespace dovrik_clap_test
