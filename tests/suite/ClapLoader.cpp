// The CLAP build through clap_entry and its plug-in factory, with the CLAP host of tests/clap:
// parameter values travel as events, host values 0..1 under the ids 100 to 105, as CLAP hosts send
// them.
#include "ClapHost.h"
#include "PluginLoader.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dovrik_suite
{
namespace
{
using dovrik_clap_test::InputEvents;
using dovrik_clap_test::Instance;
using dovrik_clap_test::Library;

// The CLAP id of the parameter at a table index, as hosts keep it.
clap_id idOf(int index)
{
    return static_cast<clap_id>(100 + index);
}

class ClapPlugin final : public Plugin
{
public:
    ClapPlugin(std::unique_ptr<Library> opened, const char* idToUse)
        : library(std::move(opened)), id(idToUse), instance(std::make_unique<Instance>(*library, id))
    {
    }
    bool valid() const { return instance->plugin() != nullptr; }

    std::string name() override { return instance->plugin()->desc->name; }
    std::string vendor() override { return instance->plugin()->desc->vendor; }
    int inputChannels() override { return channelsOf(true); }
    int outputChannels() override { return channelsOf(false); }
    int keyChannels() override { return channelsOf(true, 1); }
    int parameterCount() override { return static_cast<int>(params()->count(instance->plugin())); }
    std::string parameterName(int index) override
    {
        clap_param_info_t info{};
        if (!params()->get_info(instance->plugin(), static_cast<std::uint32_t>(index), &info))
            return {};
        return info.name;
    }
    std::optional<std::string> displayText(int index, float hostValue) override
    {
        char text[256]{};
        if (!params()->value_to_text(instance->plugin(), idOf(index), hostValue, text, sizeof text))
            return std::string("(refused)");
        return std::string(text);
    }
    void setParameter(int index, float hostValue) override { setRawParameter(index, hostValue); }
    void setRawParameter(int index, double value) override
    {
        pending.addValue(0, idOf(index), value);
        // Before activation, the host flushes on the main thread.
        if (!active)
        {
            params()->flush(instance->plugin(), pending.list(), nullptr);
            pending.clear();
        }
    }
    double parameter(int index) override { return instance->value(idOf(index)); }
    bool start(double rate, int maxBlock) override
    {
        channels = static_cast<std::uint32_t>(outputChannels());
        active = instance->activate(rate, static_cast<std::uint32_t>(maxBlock));
        return active;
    }
    void process(float* const* inputs, float* const* outputs, int frames) override
    {
        instance->process(inputs, outputs, channels, static_cast<std::uint32_t>(frames), &pending);
        pending.clear();
    }
    bool processWithKey(float* const* inputs, float* const* outputs, const float* const* key, int keyChannels,
                        int frames) override
    {
        instance->processWithKey(inputs, outputs, channels, key,
                                 key != nullptr ? static_cast<std::uint32_t>(keyChannels) : 0,
                                 static_cast<std::uint32_t>(frames), &pending);
        pending.clear();
        return true;
    }
    void processWithoutBuffers(int frames) override
    {
        float* none[2]{};
        instance->process(nullptr, nullptr, channels, static_cast<std::uint32_t>(frames), &pending);
        instance->process(none, none, channels, static_cast<std::uint32_t>(frames));
        pending.clear();
    }
    std::optional<std::uint64_t> processEndlessChanges(int frames) override
    {
        struct Endless
        {
            clap_input_events_t list;
            std::uint64_t asked = 0;
        } endless{{nullptr, [](const clap_input_events_t*) { return UINT32_MAX; },
                   [](const clap_input_events_t* list, std::uint32_t) -> const clap_event_header_t*
                   {
                       ++static_cast<Endless*>(list->ctx)->asked;
                       return nullptr;
                   }}};
        endless.list.ctx = &endless;
        std::vector<std::vector<float>> buffers(channels,
                                                std::vector<float>(static_cast<std::size_t>(frames)));
        std::vector<float*> pointers;
        for (auto& buffer : buffers)
            pointers.push_back(buffer.data());
        clap_audio_buffer_t audio{pointers.data(), nullptr, channels, 0, 0};
        clap_process_t process{};
        process.steady_time = -1;
        process.frames_count = static_cast<std::uint32_t>(frames);
        process.audio_inputs = &audio;
        process.audio_outputs = &audio;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &endless.list;
        dovrik_clap_test::OutputEvents out;
        process.out_events = out.list();
        instance->plugin()->process(instance->plugin(), &process);
        params()->flush(instance->plugin(), &endless.list, out.list());
        return endless.asked;
    }
    // In an instance of a host that offers posix-fd-support, as Linux hosts that show editors do,
    // whose main loop calls on_fd for every descriptor the plug-in registered that is ready.
#if !defined(_WIN32) // the X11 editor, with the host's main loop on its descriptors
    bool showEditor(unsigned long parent, int milliseconds) override
    {
        Instance shown(*library, id, true);
        const clap_plugin_t* p = shown.plugin();
        const auto* gui = shown.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        const auto* fds = shown.extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
        if (p == nullptr || gui == nullptr || fds == nullptr || !gui->create(p, CLAP_WINDOW_API_X11, false))
            return false;
        clap_window_t window{CLAP_WINDOW_API_X11, {}};
        window.x11 = parent;
        const bool open = gui->set_parent(p, &window) && gui->show(p);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (open && std::chrono::steady_clock::now() < end)
        {
            std::vector<pollfd> ready;
            for (const int fd : shown.fds)
                ready.push_back({fd, POLLIN, 0});
            if (poll(ready.data(), ready.size(), 10) > 0)
                for (const auto& fd : ready)
                    if ((fd.revents & POLLIN) != 0)
                        fds->on_fd(p, fd.fd, CLAP_POSIX_FD_READ);
        }
        gui->hide(p);
        gui->destroy(p);
        return open;
    }
#endif
    std::vector<std::uint8_t> saveState() override
    {
        const auto bytes = instance->saveState();
        return {bytes.begin(), bytes.end()};
    }
    bool loadState(const std::vector<std::uint8_t>& bytes) override
    {
        return instance->loadState({bytes.begin(), bytes.end()});
    }

private:
    const clap_plugin_params_t* params() const
    {
        return instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    }
    int channelsOf(bool input, std::uint32_t port = 0) const
    {
        const auto* ports = instance->extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
        clap_audio_port_info_t info{};
        if (ports == nullptr || ports->count(instance->plugin(), input) <= port ||
            !ports->get(instance->plugin(), port, input, &info))
            return 0;
        return static_cast<int>(info.channel_count);
    }

    std::unique_ptr<Library> library;
    const char* id;
    std::unique_ptr<Instance> instance;
    InputEvents pending;
    std::uint32_t channels = 0;
    bool active = false;
};
} // namespace

std::unique_ptr<Plugin> createClap(const Deliverable& d, std::string& error)
{
    auto library = Library::open(d.clapLibrary, error);
    if (library == nullptr)
        return nullptr;
    auto plugin = std::make_unique<ClapPlugin>(std::move(library), d.clapId);
    if (!plugin->valid())
    {
        error = "the factory made no plug-in";
        return nullptr;
    }
    return plugin;
}
} // namespace dovrik_suite
