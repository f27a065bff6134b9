// The VST3 build through its bundle's GetPluginFactory, with our VST3 host (hosts/vst3):
// the component and the controller, connected, as a host makes them.
#include "PluginLoader.h"
#include "RawVst3Host.h"

#include <pluginterfaces/gui/iplugview.h>

#if defined(__linux__)
#include <poll.h>
#endif

#include <algorithm>
#include <chrono>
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

#if defined(__linux__)
// An editor's frame with the host's run loop: descriptors and timers the plug-in registers are
// served by run(), on the calling thread, as a host's UI loop serves them.
class RunLoopFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *obj = static_cast<IPlugFrame*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize(newSize) : kInvalidArgument;
    }
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        std::erase_if(handlers, [handler](const auto& h) { return h.first == handler; });
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler,
                                     Linux::TimerInterval milliseconds) override
    {
        timers.push_back({handler, std::max<Linux::TimerInterval>(milliseconds, 1), Clock::now()});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        std::erase_if(timers, [handler](const Timer& t) { return t.handler == handler; });
        return kResultOk;
    }

    void run(int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < end)
        {
            std::vector<pollfd> fds;
            for (const auto& [handler, fd] : handlers)
                fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 5) > 0)
                for (const auto& fd : fds)
                    if ((fd.revents & POLLIN) != 0)
                        for (const auto& [handler, registered] : std::vector(handlers))
                            if (registered == fd.fd)
                                handler->onFDIsSet(fd.fd);
            for (auto& timer : std::vector(timers))
                if (Clock::now() - timer.last >= std::chrono::milliseconds(timer.interval))
                {
                    for (auto& t : timers)
                        if (t.handler == timer.handler)
                            t.last = Clock::now();
                    timer.handler->onTimer();
                }
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval interval;
        Clock::time_point last;
    };
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
};

#endif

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
    int keyChannels() override { return channelsOf(Vst::kInput, 1); }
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
        // The key's bus on, as a host that routes a key turns it on; without key buffers in a
        // block no key arrives.
        if (keyChannels() > 0 &&
            instance->component->activateBus(Vst::kAudio, Vst::kInput, 1, true) != kResultTrue)
            return false;
        return instance->start(rate, maxBlock);
    }
    bool processWithKey(float* const* inputs, float* const* outputs, const float* const* key, int keyChannels,
                        int frames) override
    {
        instance->processWithKey(const_cast<float**>(inputs), const_cast<float**>(outputs), channels,
                                 const_cast<float**>(key), key != nullptr ? keyChannels : 0, frames,
                                 &pending);
        pending.clear();
        return true;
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
#if defined(__linux__)
    // The controller's view attached to the host's window, in a frame that offers the host's run
    // loop (as Linux hosts' frames do), whose descriptors and timers this host then serves.
    bool showEditor(unsigned long parent, int milliseconds) override
    {
        IPlugView* view = instance->controller->createView(Vst::ViewType::kEditor);
        if (view == nullptr)
            return false;
        RunLoopFrame frame;
        bool shown =
            view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue &&
            view->setFrame(&frame) == kResultOk &&
            view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID) == kResultOk;
        if (shown)
        {
            frame.run(milliseconds);
            view->removed();
        }
        view->setFrame(nullptr);
        view->release();
        return shown;
    }
#endif
    std::vector<std::uint8_t> saveState() override
    {
        return instance->getState();
    }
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
    int channelsOf(Vst::BusDirection direction, int index = 0)
    {
        Vst::BusInfo bus{};
        if (instance->component->getBusInfo(Vst::kAudio, direction, index, bus) != kResultOk)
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
