// The VST3 build through its bundle's GetPluginFactory, with our VST3 host (hosts/vst3):
// the component and the controller, connected, as a host makes them.
#include "PluginLoader.h"
#include "RawVst3Host.h"

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dovrik_suite
{
namespace
{
using namespace Steinberg;

std::string narrow(const Vst::TChar* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

class Vst3Plugin final : public Plugin
{
public:
    Vst3Plugin(std::unique_ptr<vst3host::Module> loadedModule, std::unique_ptr<vst3host::Instance> created)
        : module(std::move(loadedModule)), instance(std::move(created)), ids(instance->parameterIds())
    {
        pending.queues.reserve(64);
        announced.queues.reserve(64);
    }

    std::string name() override
    {
        PClassInfo info{};
        module->factory->getClassInfo(0, &info);
        return info.name;
    }
    std::string vendor() override
    {
        PFactoryInfo info{};
        module->factory->getFactoryInfo(&info);
        return info.vendor;
    }
    int inputChannels() override { return channelsOf(Vst::kInput); }
    int outputChannels() override { return channelsOf(Vst::kOutput); }
    int parameterCount() override { return static_cast<int>(ids.size()); }
    std::string parameterName(int index) override
    {
        Vst::ParameterInfo info{};
        if (instance->controller->getParameterInfo(index, info) != kResultOk)
            return {};
        return narrow(info.title);
    }
    std::optional<std::string> displayText(int index, float hostValue) override
    {
        Vst::String128 text{};
        if (instance->controller->getParamStringByValue(id(index), hostValue, text) != kResultOk)
            return std::string("(refused)");
        return narrow(text);
    }
    void setParameter(int index, float hostValue) override { setRawParameter(index, hostValue); }
    void setRawParameter(int index, double value) override
    {
        // As a host's automation: a point for the processor, and the controller told the same.
        pending.add(id(index), value);
        instance->controller->setParamNormalized(id(index), value);
    }
    bool setParameterAt(int index, float hostValue, int offset) override
    {
        pending.add(id(index), hostValue, offset);
        instance->controller->setParamNormalized(id(index), hostValue);
        return true;
    }
    double parameter(int index) override { return instance->controller->getParamNormalized(id(index)); }
    bool start(double rate, int maxBlock) override
    {
        channels = outputChannels();
        return instance->start(rate, maxBlock);
    }
    void process(float* const* inputs, float* const* outputs, int frames) override
    {
        // With a list for the plug-in's own changes, as hosts pass one at every call.
        instance->process(const_cast<float**>(inputs), const_cast<float**>(outputs), channels, frames,
                          &pending, &announced);
        pending.clear();
        announced.clear();
    }
    void processWithoutBuffers(int frames) override
    {
        std::vector<float*> none(static_cast<std::size_t>(channels), nullptr);
        instance->process(nullptr, nullptr, channels, frames, &pending);
        instance->process(none.data(), none.data(), channels, frames);
        pending.clear();
    }
    std::vector<std::uint8_t> saveState() override { return instance->getState(); }
    bool loadState(const std::vector<std::uint8_t>& bytes) override
    {
        // A host hands the component's state to the controller as well.
        vst3host::MemoryStream forController(bytes);
        const bool loaded = instance->setState(bytes) == kResultOk;
        instance->controller->setComponentState(&forController);
        return loaded;
    }

private:
    Vst::ParamID id(int index) const
    {
        return index >= 0 && index < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(index)]
                                                                  : Vst::ParamID(0xffffffff);
    }
    int channelsOf(Vst::BusDirection direction)
    {
        Vst::BusInfo bus{};
        if (instance->component->getBusInfo(Vst::kAudio, direction, 0, bus) != kResultOk)
            return 0;
        return bus.channelCount;
    }

    std::unique_ptr<vst3host::Module> module;
    std::unique_ptr<vst3host::Instance> instance;
    std::vector<Vst::ParamID> ids;
    vst3host::ParameterChanges pending;
    vst3host::ParameterChanges announced;
    int channels = 0;
};
} // namespace

std::unique_ptr<Plugin> createVst3(const Deliverable& deliverable, std::string& error)
{
    auto module = vst3host::Module::load(deliverable.vst3Bundle, error);
    if (module == nullptr)
        return nullptr;
    auto instance = vst3host::Instance::create(*module, error);
    if (instance == nullptr)
        return nullptr;
    return std::make_unique<Vst3Plugin>(std::move(module), std::move(instance));
}
} // namespace dovrik_suite
#pragma GCC diagnostic pop
