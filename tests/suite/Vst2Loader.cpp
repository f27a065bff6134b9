// The VST 2.4 build through dlopen and VSTPluginMain (hosts/vst2), with the raw dispatcher.
#include "PluginHost.h"
#include "PluginLoader.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace dovrik_suite
{
namespace
{
class Vst2Plugin final : public Plugin
{
public:
    explicit Vst2Plugin(std::unique_ptr<dovrik::vst2host::LoadedPlugin> loaded) : plugin(std::move(loaded))
    {
        // The host's record of callbacks locks and allocates; a host's audio thread does neither.
        plugin->recordCalls = false;
    }

    std::string name() override { return plugin->getString(effGetEffectName); }
    std::string vendor() override { return plugin->getString(effGetVendorString); }
    int inputChannels() override { return plugin->effect().numInputs; }
    int outputChannels() override { return plugin->effect().numOutputs; }
    int parameterCount() override { return plugin->effect().numParams; }
    std::string parameterName(int index) override { return plugin->getString(effGetParamName, index); }
    std::optional<std::string> displayText(int index, float hostValue) override
    {
        plugin->setParameter(index, hostValue);
        return plugin->getString(effGetParamDisplay, index);
    }
    void setParameter(int index, float hostValue) override { plugin->setParameter(index, hostValue); }
    void setRawParameter(int index, double value) override
    {
        plugin->setParameter(index, static_cast<float>(value));
    }
    double parameter(int index) override { return plugin->getParameter(index); }
    bool start(double rate, int maxBlock) override
    {
        plugin->open(rate, maxBlock);
        return true;
    }
    void process(float* const* inputs, float* const* outputs, int frames) override
    {
        plugin->processReplacing(const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
    }
    void processWithoutBuffers(int frames) override
    {
        std::vector<float*> none(static_cast<std::size_t>(plugin->effect().numOutputs), nullptr);
        plugin->processReplacing(nullptr, nullptr, frames);
        plugin->processReplacing(none.data(), none.data(), frames);
    }
    std::vector<std::uint8_t> saveState() override
    {
        const auto chunk = plugin->getChunk(0);
        return {chunk.begin(), chunk.end()};
    }
    bool loadState(const std::vector<std::uint8_t>& bytes) override
    {
        // effSetChunk's answer means nothing in VST 2.4: hosts ignore it.
        plugin->setChunk(bytes.data(), bytes.size(), 0);
        return true;
    }
    bool answersStateLoads() override { return false; }
    // Opened into the host's window, then idle calls every few milliseconds, as Linux hosts make.
    bool showEditor(unsigned long parent, int milliseconds) override
    {
        if (plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) == 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            plugin->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        plugin->dispatch(effEditClose);
        return true;
    }

private:
    std::unique_ptr<dovrik::vst2host::LoadedPlugin> plugin;
};
} // namespace

std::unique_ptr<Plugin> createVst2(const Deliverable& deliverable, std::string& error)
{
    auto loaded = dovrik::vst2host::LoadedPlugin::load(deliverable.vst2Library, error);
    if (loaded == nullptr)
        return nullptr;
    return std::make_unique<Vst2Plugin>(std::move(loaded));
}
} // namespace dovrik_suite
