/*
 * Loads a CLAP plug-in binary and drives one instance of it in-process, recording what the plug-in
 * sends back. A library is opened first, an instance is created from its factory, activated, then
 * given blocks of audio with an event list in and another out. The CLAP callbacks are captureless
 * lambdas that find their object again through ctx or host_data, so these objects must stay at one
 * address while the plug-in can call them. A library must outlive its instances, since their code
 * is unmapped with it. State passes through memory streams that can also shorten, refuse or
 * misreport transfers.
 */
#include "ClapHost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstring>

namespace dovrik_clap_test
{
namespace
{
// The platform's library loader: LoadLibrary on Windows, dlopen elsewhere.
#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& error)
{
    void* handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (handle == nullptr)
        error = path + ": LoadLibrary error " + std::to_string(GetLastError());
    return handle;
}

const void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeLibrary(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* openLibrary(const std::string& path, std::string& error)
{
    // RTLD_NOW resolves every function symbol here, so a missing dependency fails the load instead
    // of a later call; RTLD_LOCAL keeps the plug-in's symbols from satisfying those of libraries
    // loaded after it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = dlerror();
    return handle;
}

const void* findSymbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

void closeLibrary(void* handle)
{
    dlclose(handle);
}
#endif
} // namespace

// Returns null with error set at the first step that fails. The partly built library is then
// destroyed, and its destructor undoes just the steps that succeeded: a non-null entryPoint means
// that deinit is owed, a non-null handle that the binary must be unloaded.
std::unique_ptr<Library> Library::open(const std::string& path, std::string& error)
{
    std::unique_ptr<Library> library(new Library);
    library->handle = openLibrary(path, error);
    if (library->handle == nullptr)
        return nullptr;
    // clap_entry is an exported structure, not a function, so the symbol's address is itself the
    // entry point.
    library->entryPoint = static_cast<const clap_plugin_entry_t*>(findSymbol(library->handle, "clap_entry"));
    if (library->entryPoint == nullptr)
    {
        error = "no clap_entry";
        return nullptr;
    }
    if (!clap_version_is_compatible(library->entryPoint->clap_version))
    {
        error = "incompatible version";
        // Cleared because init has not run, so the destructor must not call deinit; the binary is
        // still unloaded.
        library->entryPoint = nullptr;
        return nullptr;
    }
    if (!library->entryPoint->init(path.c_str()))
    {
        error = "init refused";
        library->entryPoint = nullptr;
        return nullptr;
    }
    library->pluginFactory =
        static_cast<const clap_plugin_factory_t*>(library->entryPoint->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // Here init has succeeded, so entryPoint stays set and the destructor calls deinit before
    // unloading.
    if (library->pluginFactory == nullptr)
    {
        error = "no plug-in factory";
        return nullptr;
    }
    return library;
}

Library::~Library()
{
    // Must come before the unload, as deinit's code lies in the binary.
    if (entryPoint != nullptr)
        entryPoint->deinit();
    if (handle != nullptr)
        closeLibrary(handle);
}

InputEvents::InputEvents()
{
    storage.resize(4096);
    events.ctx = this;
    events.size = [](const clap_input_events_t* list)
    { return static_cast<std::uint32_t>(static_cast<const InputEvents*>(list->ctx)->offsets.size()); };
    events.get = [](const clap_input_events_t* list, std::uint32_t index) -> const clap_event_header_t*
    {
        const auto* self = static_cast<const InputEvents*>(list->ctx);
        if (index >= self->offsets.size())
            return nullptr;
        // The address is worked out at each call from a stored offset, so events added earlier
        // stay reachable after storage has grown and moved.
        return reinterpret_cast<const clap_event_header_t*>(
            reinterpret_cast<const unsigned char*>(self->storage.data()) + self->offsets[index]);
    };
}

void InputEvents::addValue(std::uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t event{};
    event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    // In CLAP, -1 in the note, port, channel and key fields is a wildcard: the value addresses the
    // parameter as a whole, not one voice.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    addRaw(&event, sizeof event);
}

// Copies size bytes as they are, without looking at the header, so the caller's event may go out
// of scope afterwards. Events are handed out in the order added; nothing sorts them by time, which
// CLAP expects the caller to have done.
void InputEvents::addRaw(const void* event, std::size_t size)
{
    // Rounds the size up so that the next event starts aligned for any type: with an alignment of
    // 16, a 40-byte event takes (40 + 15) / 16 = 3 units, 48 bytes.
    const std::size_t slot =
        (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if ((used + slot) / sizeof(std::max_align_t) + 1 > storage.size())
        storage.resize(storage.size() * 2 + slot / sizeof(std::max_align_t) + 1);
    std::memcpy(reinterpret_cast<unsigned char*>(storage.data()) + used, event, size);
    offsets.push_back(used);
    used += slot;
}

// Keeps the storage, so refilling the list for the next block needs no new memory until it
// outgrows the old size.
void InputEvents::clear()
{
    offsets.clear();
    used = 0;
}

OutputEvents::OutputEvents()
{
    // Room made in advance, so that recording the first 4096 events during processing allocates
    // nothing.
    received.reserve(4096);
    events.ctx = this;
    events.try_push = [](const clap_output_events_t* list, const clap_event_header_t* event)
    {
        auto* self = static_cast<OutputEvents*>(list->ctx);
        // With refuse set, the plug-in sees a full queue and nothing is recorded.
        if (self->refuse || event == nullptr)
            return false;
        // An event of another type, or one whose stated size is too small for its structure, is
        // still recorded, with the invalid id and value 0; its fields past the header are not
        // read.
        OutputEvent e{event->type, CLAP_INVALID_ID, 0.0};
        if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value_t))
        {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(event);
            e.id = v->param_id;
            e.value = v->value;
        }
        else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                  event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                 event->size >= sizeof(clap_event_param_gesture_t))
        {
            e.id = reinterpret_cast<const clap_event_param_gesture_t*>(event)->param_id;
        }
        self->received.push_back(e);
        return true;
    };
}

namespace
{
Instance* instanceOf(const clap_host_t* host)
{
    return static_cast<Instance*>(host->host_data);
}

// Requests are merely counted: a flush request triggers no flush, and clear does nothing.
const clap_host_params_t hostParams{
    [](const clap_host_t* host, std::uint32_t flags)
    {
        if (flags & CLAP_PARAM_RESCAN_VALUES)
            ++instanceOf(host)->valueRescans;
    },
    [](const clap_host_t*, clap_id, std::uint32_t) {},
    [](const clap_host_t* host) { ++instanceOf(host)->flushRequests; },
};

const clap_host_state_t hostState{[](const clap_host_t* host) { ++instanceOf(host)->dirtyMarks; }};

// Keeps a set of descriptors and never polls them. Registering one twice returns false, as do
// modifying or removing one that is not registered; the event flags are ignored.
const clap_host_posix_fd_support_t hostFds{
    [](const clap_host_t* host, int fd, std::uint32_t) { return instanceOf(host)->fds.insert(fd).second; },
    [](const clap_host_t* host, int fd, std::uint32_t) { return instanceOf(host)->fds.count(fd) != 0; },
    [](const clap_host_t* host, int fd) { return instanceOf(host)->fds.erase(fd) != 0; },
};
} // namespace

const void* Instance::hostExtension(const clap_host_t* host, const char* id)
{
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &hostState;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && instanceOf(host)->offerFds)
        return &hostFds;
    return nullptr;
}

Instance::Instance(const Library& library, const char* id, bool offerFdSupport) : offerFds(offerFdSupport)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Dovrik Test Host";
    host.vendor = "Dovrik Audio";
    host.url = "";
    host.version = "1";
    host.get_extension = hostExtension;
    host.request_restart = [](const clap_host_t*) {};
    host.request_process = [](const clap_host_t*) {};
    host.request_callback = [](const clap_host_t*) {};
    const auto& factory = library.factory();
    // The host structure is filled in before this call because the plug-in receives its address
    // and may ask for extensions from init onwards.
    clapPlugin = factory.create_plugin(&factory, &host, id);
    if (clapPlugin != nullptr && !clapPlugin->init(clapPlugin))
    {
        // CLAP requires destroy even after a refused init. The null pointer left behind marks an
        // instance that failed, which callers must check before using it.
        clapPlugin->destroy(clapPlugin);
        clapPlugin = nullptr;
    }
}

Instance::~Instance()
{
    if (clapPlugin == nullptr)
        return;
    deactivate();
    clapPlugin->destroy(clapPlugin);
}

// Restarts from any state by deactivating first. If start_processing is refused, active stays
// true, so the next deactivate still undoes the activation.
bool Instance::activate(double sampleRate, std::uint32_t maxFrames)
{
    deactivate();
    active = clapPlugin->activate(clapPlugin, sampleRate, 1, maxFrames);
    if (active)
        processing = clapPlugin->start_processing(clapPlugin);
    return active && processing;
}

// Undoes activate in reverse order, each half just if it took effect, so repeated calls are
// harmless.
void Instance::deactivate()
{
    if (processing)
        clapPlugin->stop_processing(clapPlugin);
    processing = false;
    if (active)
        clapPlugin->deactivate(clapPlugin);
    active = false;
}

clap_process_status Instance::process(const float* const* inputs, float* const* outputs,
                                      std::uint32_t channels, std::uint32_t frames, const InputEvents* in,
                                      OutputEvents* out)
{
    // The casts are needed because CLAP's buffer type has no const form for inputs; the null
    // beside them says that there are no 64-bit samples.
    clap_audio_buffer_t input{const_cast<float**>(inputs), nullptr, channels, 0, 0};
    clap_audio_buffer_t output{const_cast<float**>(outputs), nullptr, channels, 0, 0};
    static const InputEvents none;
    static OutputEvents discard;
    // The static list serves every call without an output list; emptying it keeps it from growing
    // block by block.
    discard.received.clear();
    clap_process_t process{};
    // -1 tells the plug-in that no steady sample clock is available.
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_inputs = &input;
    process.audio_outputs = &output;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = (in != nullptr ? in : &none)->list();
    process.out_events = (out != nullptr ? out : &discard)->list();
    return clapPlugin->process(clapPlugin, &process);
}

clap_process_status Instance::processWithKey(const float* const* inputs, float* const* outputs,
                                             std::uint32_t channels, const float* const* key,
                                             std::uint32_t keyChannels, std::uint32_t frames,
                                             const InputEvents* in)
{
    // The position in the array is the port index: 0 is the main input, 1 the key. Each has its
    // own channel count, so a mono key can accompany stereo audio.
    clap_audio_buffer_t input[2]{{const_cast<float**>(inputs), nullptr, channels, 0, 0},
                                 {const_cast<float**>(key), nullptr, keyChannels, 0, 0}};
    clap_audio_buffer_t output{const_cast<float**>(outputs), nullptr, channels, 0, 0};
    static const InputEvents none;
    static OutputEvents discard;
    discard.received.clear();
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_inputs = input;
    process.audio_outputs = &output;
    process.audio_inputs_count = 2;
    process.audio_outputs_count = 1;
    process.in_events = (in != nullptr ? in : &none)->list();
    process.out_events = discard.list();
    return clapPlugin->process(clapPlugin, &process);
}

double Instance::value(clap_id id) const
{
    // Comes back unchanged when the plug-in writes no value, for instance for an id it rejects,
    // since get_value's result is not examined.
    double v = -12345.0;
    extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->get_value(clapPlugin, id, &v);
    return v;
}

std::vector<unsigned char> Instance::saveState() const
{
    MemoryOut out;
    // A failed save gives an empty vector, dropping whatever bytes were written before the
    // failure.
    if (!extension<clap_plugin_state_t>(CLAP_EXT_STATE)->save(clapPlugin, &out.stream))
        return {};
    return out.bytes;
}

bool Instance::loadState(const std::vector<unsigned char>& bytes) const
{
    MemoryIn in(bytes);
    return extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(clapPlugin, &in.stream);
}

MemoryOut::MemoryOut(std::size_t chunkToUse, std::size_t failAfterBytes)
    : chunk(chunkToUse), failAfter(failAfterBytes)
{
    stream.ctx = this;
    stream.write = [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto* self = static_cast<MemoryOut*>(s->ctx);
        if (self->bytes.size() >= self->failAfter)
            return -1;
        // Each write takes at most chunk bytes, so the plug-in has to loop. With chunk 3 and
        // failAfter 5, a 10-byte save is accepted as 3, then 2, and the next write returns -1.
        const std::size_t n =
            std::min<std::uint64_t>({size, self->chunk, self->failAfter - self->bytes.size()});
        const auto* p = static_cast<const unsigned char*>(buffer);
        self->bytes.insert(self->bytes.end(), p, p + n);
        return static_cast<std::int64_t>(n);
    };
}

MemoryIn::MemoryIn(std::vector<unsigned char> data, std::size_t chunkToUse)
    : bytes(std::move(data)), chunk(chunkToUse)
{
    stream.ctx = this;
    stream.read = [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto* self = static_cast<MemoryIn*>(s->ctx);
        // Comes first, so an endless stream ignores the data, the chunk size and the other
        // switches, and never reports its end.
        if (self->endless)
        {
            std::memset(buffer, ' ', size);
            return static_cast<std::int64_t>(size);
        }
        const std::size_t left = self->bytes.size() - self->position;
        // The end of the data reads as 0, CLAP's end of file, or as an error with failAtEnd. Ten
        // bytes in chunks of 4 arrive as 4, 4, 2, then this.
        if (left == 0)
            return self->failAtEnd ? -1 : 0;
        const std::size_t n = std::min<std::uint64_t>({size, self->chunk, left});
        std::memcpy(buffer, self->bytes.data() + self->position, n);
        self->position += n;
        // With overstate, the count returned exceeds even the buffer's size, while n bytes were
        // really copied and position advances by n.
        return static_cast<std::int64_t>(self->overstate ? size + 16 : n);
    };
}
} // namespace dovrik_clap_test
