// The CLAP build through clap_entry and its plug-in factory, with the CLAP host of tests/clap:
// parameter values travel as events, host values 0..1 under the ids 100 to 105, as CLAP hosts send
// them.
#include "ClapHost.h"
#include "PluginLoader.h"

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
    ClapPlugin(std::unique_ptr<Library> opened, const char* id)
        : library(std::move(opened)), instance(std::make_unique<Instance>(*library, id))
    {
    }
    bool valid() const { return instance->plugin() != nullptr; }

    std::string name() override { return instance->plugin()->desc->name; }
    std::string vendor() override { return instance->plugin()->desc->vendor; }
    int inputChannels() override { return channelsOf(true); }
    int outputChannels() override { return channelsOf(false); }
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
    void processWithoutBuffers(int frames) override
    {
        float* none[2]{};
        instance->process(nullptr, nullptr, channels, static_cast<std::uint32_t>(frames), &pending);
        instance->process(none, none, channels, static_cast<std::uint32_t>(frames));
        pending.clear();
    }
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
    int channelsOf(bool input) const
    {
        const auto* ports = instance->extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
        clap_audio_port_info_t info{};
        if (ports == nullptr || ports->count(instance->plugin(), input) < 1 ||
            !ports->get(instance->plugin(), 0, input, &info))
            return 0;
        return static_cast<int>(info.channel_count);
    }

    std::unique_ptr<Library> library;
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
