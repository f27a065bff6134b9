// The VST3 build through its bundle's GetPluginFactory, with the raw VST3 host of tests/formats/vst3:
// the component and the controller, connected, as a host makes them.
#include "PluginLoader.h"
#include "RawVst3Host.h"

#include <cmath>
#include <cstdint>
#include <vector>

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
    double parameter(int index) override { return instance->controller->getParamNormalized(id(index)); }
    bool start(double rate, int maxBlock) override
    {
        channels = outputChannels();
        return instance->start(rate, maxBlock);
    }
    void process(float* const* inputs, float* const* outputs, int frames) override
    {
        instance->process(const_cast<float**>(inputs), const_cast<float**>(outputs), channels, frames,
                          &pending);
        pending.clear();
    }
    void processWithoutBuffers(int frames) override
    {
        std::vector<float*> none(static_cast<std::size_t>(channels), nullptr);
        instance->process(nullptr, nullptr, channels, frames, &pending);
        instance->process(none.data(), none.data(), channels, frames);
        pending.clear();
    }
    std::optional<std::uint64_t> processEndlessChanges(int frames) override
    {
        // Every other queue is null; the others claim endless points, none of which can be read.
        struct EndlessQueue final : Vst::IParamValueQueue
        {
            tresult PLUGIN_API queryInterface(const TUID, void** obj) override
            {
                *obj = nullptr;
                return kNoInterface;
            }
            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }
            Vst::ParamID PLUGIN_API getParameterId() override { return 0; }
            int32 PLUGIN_API getPointCount() override { return INT32_MAX; }
            tresult PLUGIN_API getPoint(int32, int32&, Vst::ParamValue&) override
            {
                ++*asked;
                return kResultFalse;
            }
            tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }
            std::uint64_t* asked = nullptr;
        };
        struct EndlessChanges final : Vst::IParameterChanges
        {
            tresult PLUGIN_API queryInterface(const TUID, void** obj) override
            {
                *obj = nullptr;
                return kNoInterface;
            }
            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }
            int32 PLUGIN_API getParameterCount() override { return INT32_MAX; }
            Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
            {
                ++asked;
                return index % 2 == 0 ? &queue : nullptr;
            }
            Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override
            {
                return nullptr;
            }
            std::uint64_t asked = 0;
            EndlessQueue queue;
        } endless;
        endless.queue.asked = &endless.asked;
        std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels),
                                                std::vector<float>(static_cast<std::size_t>(frames)));
        std::vector<float*> pointers;
        for (auto& buffer : buffers)
            pointers.push_back(buffer.data());
        instance->process(pointers.data(), pointers.data(), channels, frames, &endless);
        return endless.asked;
    }
    std::vector<std::uint8_t> saveState() override { return instance->getState(); }
    bool loadState(const std::vector<std::uint8_t>& bytes) override
    {
        // A host hands the component's state to the controller as well; either one answering that
        // it took the state counts as taken.
        vst3host::MemoryStream forController(bytes);
        const bool loaded = instance->setState(bytes) == kResultOk;
        return instance->controller->setComponentState(&forController) == kResultOk || loaded;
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
