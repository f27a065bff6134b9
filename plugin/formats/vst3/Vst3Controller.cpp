// The guarded edit controller and its editor view: host values held in 0..1 or refused, texts and
// indexes checked, the component's state checked as the component checks it, and a view whose frame
// names the view the host holds (Vst3Guard.h).
#include "Vst3GuardSupport.h"
#include "Vst3State.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The interface's classes have no virtual destructors: objects are deleted through release(),
// by the class that made them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dovrik::vst3::guard
{
namespace
{
// The VST 2.4 guard's range of editor scale factors.
constexpr float lowestScale = 0.25f;
constexpr float highestScale = 8.0f;

// Sizes of an editor view a host may ask for.
constexpr int32 largestViewSide = 1 << 15;

// The editor window's frame as the wrapper's view sees it: the host's, but naming the guard's view,
// which is the one the host knows.
class GuardedFrame final : public IPlugFrame
{
public:
    GuardedFrame(IPlugView& outerView, IPlugFrame& hostFrame) : outer(outerView), host(hostFrame) {}

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, IPlugFrame::iid))
        {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        // The host's run loop and any other service of its frame.
        return host.queryInterface(targetIid, obj);
    }
    // Owned by the guard's view, which outlives every use the wrapper makes of it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView*, ViewRect* newSize) override
    {
        if (newSize == nullptr)
            return kInvalidArgument;
        return host.resizeView(&outer, newSize);
    }

private:
    IPlugView& outer;
    IPlugFrame& host;
};

bool plausibleRect(const ViewRect* rect)
{
    return rect != nullptr && rect->right >= rect->left && rect->bottom >= rect->top &&
           static_cast<std::int64_t>(rect->right) - rect->left <= largestViewSide &&
           static_cast<std::int64_t>(rect->bottom) - rect->top <= largestViewSide;
}

class GuardedView final : public IPlugView, public IPlugViewContentScaleSupport, private RefCounted
{
public:
    explicit GuardedView(IPlugView* view) : inner(view), scale(query<IPlugViewContentScaleSupport>(view)) {}
    ~GuardedView() override
    {
        inner->setFrame(nullptr);
        releaseIfSet(scale);
        releaseIfSet(inner);
    }

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, IPlugView::iid))
            *obj = static_cast<IPlugView*>(this);
        else if (scale != nullptr && sameIid(targetIid, IPlugViewContentScaleSupport::iid))
            *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        retain();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override { return drop(); }

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        if (type == nullptr)
            return kInvalidArgument;
        return shielded([&] { return inner->isPlatformTypeSupported(type); });
    }
    tresult PLUGIN_API attached(void* parent, FIDString type) override
    {
        if (parent == nullptr || type == nullptr)
            return kInvalidArgument;
        return shielded([&] { return inner->attached(parent, type); });
    }
    tresult PLUGIN_API removed() override
    {
        return shielded([&] { return inner->removed(); });
    }
    tresult PLUGIN_API onWheel(float distance) override
    {
        if (!std::isfinite(distance))
            return kInvalidArgument;
        return inner->onWheel(distance);
    }
    tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override
    {
        return inner->onKeyDown(key, keyCode, modifiers);
    }
    tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override
    {
        return inner->onKeyUp(key, keyCode, modifiers);
    }
    tresult PLUGIN_API getSize(ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        return inner->getSize(size);
    }
    tresult PLUGIN_API onSize(ViewRect* newSize) override
    {
        if (!plausibleRect(newSize))
            return kInvalidArgument;
        return shielded([&] { return inner->onSize(newSize); });
    }
    tresult PLUGIN_API onFocus(TBool state) override { return inner->onFocus(state); }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override
    {
        if (frame == nullptr)
        {
            const tresult result = inner->setFrame(nullptr);
            hostFrame.reset();
            return result;
        }
        GuardedFrame* previous = hostFrame.release();
        tresult result = kOutOfMemory;
        try
        {
            hostFrame = std::make_unique<GuardedFrame>(*static_cast<IPlugView*>(this), *frame);
            result = inner->setFrame(hostFrame.get());
        }
        catch (...)
        {
            inner->setFrame(nullptr);
            hostFrame.reset();
        }
        delete previous;
        return result;
    }
    tresult PLUGIN_API canResize() override { return inner->canResize(); }
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override
    {
        if (!plausibleRect(rect))
            return kInvalidArgument;
        return inner->checkSizeConstraint(rect);
    }
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override
    {
        if (!(factor >= lowestScale && factor <= highestScale))
            return kInvalidArgument;
        return shielded([&] { return scale->setContentScaleFactor(factor); });
    }

private:
    IPlugView* inner;
    IPlugViewContentScaleSupport* scale;
    std::unique_ptr<GuardedFrame> hostFrame;
};

// The host's text for getParamValueByString, at most a String128 with its terminator.
bool copyHostText(const Vst::TChar* text, Vst::String128 copy)
{
    if (text == nullptr)
        return false;
    for (int i = 0; i < 128; ++i)
    {
        const Vst::TChar unit = text[i];
        // A surrogate must come in a pair.
        if (unit >= 0xd800 && unit <= 0xdbff && !(text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff))
            return false;
        if (unit >= 0xdc00 && unit <= 0xdfff && !(i > 0 && text[i - 1] >= 0xd800 && text[i - 1] <= 0xdbff))
            return false;
        copy[i] = unit;
        if (unit == 0)
            return true;
    }
    return false;
}

// The host's component handler as the wrapper's controller sees it: every call passed on, but for
// the wrapper's "parameter values changed" while the host itself is handing the controller a
// state. The host that hands it over reads the values back itself, and a host that holds a lock of
// its own around that call and takes it again for a restart (Ardour 7.3, loading a preset) would
// wait for ever.
class GuardedHandler final : public Vst::IComponentHandler
{
public:
    GuardedHandler() = default;
    GuardedHandler(const GuardedHandler&) = delete;
    GuardedHandler& operator=(const GuardedHandler&) = delete;
    ~GuardedHandler() { setHost(nullptr); }

    void setHost(Vst::IComponentHandler* handler)
    {
        if (handler != nullptr)
            handler->addRef();
        releaseIfSet(host);
        host = handler;
    }
    bool hasHost() const { return host != nullptr; }

    // Set for the length of the host's setComponentState call.
    std::atomic<bool> hostHandsOverState{false};

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, Vst::IComponentHandler::iid))
        {
            *obj = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        // The host's other handler interfaces (dirty state, context menus, unit changes).
        if (host == nullptr)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return host->queryInterface(targetIid, obj);
    }
    // Owned by the guarded controller, which clears the wrapper's pointer to it before it goes.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit(Vst::ParamID id) override
    {
        return host != nullptr ? host->beginEdit(id) : kResultFalse;
    }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized) override
    {
        return host != nullptr ? host->performEdit(id, valueNormalized) : kResultFalse;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override
    {
        return host != nullptr ? host->endEdit(id) : kResultFalse;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if (hostHandsOverState.load())
            flags &= ~static_cast<int32>(Vst::kParamValuesChanged);
        if (flags == 0)
            return kResultOk;
        return host != nullptr ? host->restartComponent(flags) : kResultFalse;
    }

private:
    Vst::IComponentHandler* host = nullptr;
};

// The host's setComponentState call, however it ends.
class HandingOver
{
public:
    explicit HandingOver(GuardedHandler& handlerToMark) : handler(handlerToMark)
    {
        handler.hostHandsOverState = true;
    }
    HandingOver(const HandingOver&) = delete;
    HandingOver& operator=(const HandingOver&) = delete;
    ~HandingOver() { handler.hostHandsOverState = false; }

private:
    GuardedHandler& handler;
};

class GuardedController final : public Vst::IEditController,
                                public Vst::IEditController2,
                                public Vst::IConnectionPoint,
                                public Vst::IMidiMapping,
                                public Vst::ChannelContext::IInfoListener,
                                public ForwardedUnits,
                                public Connectable,
                                private RefCounted
{
public:
    // Takes over the reference to object.
    explicit GuardedController(FUnknown* object)
        : inner(object), controller(query<Vst::IEditController>(object)),
          controller2(query<Vst::IEditController2>(object)), connection(query<Vst::IConnectionPoint>(object)),
          midi(query<Vst::IMidiMapping>(object)),
          channelInfo(query<Vst::ChannelContext::IInfoListener>(object))
    {
        units = query<Vst::IUnitInfo>(object);
    }
    ~GuardedController() override
    {
        if (handler.hasHost())
            shielded([&] { return controller->setComponentHandler(nullptr); });
        releaseIfSet(units);
        releaseIfSet(channelInfo);
        releaseIfSet(midi);
        releaseIfSet(connection);
        releaseIfSet(controller2);
        releaseIfSet(controller);
        releaseIfSet(inner);
    }

    bool complete() const
    {
        return controller != nullptr && controller2 != nullptr && connection != nullptr && midi != nullptr &&
               channelInfo != nullptr && units != nullptr;
    }

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(targetIid, guardedIid))
        {
            *obj = static_cast<Connectable*>(this);
            return kResultOk;
        }
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, IPluginBase::iid) ||
            sameIid(targetIid, Vst::IEditController::iid))
            *obj = static_cast<Vst::IEditController*>(this);
        else if (sameIid(targetIid, Vst::IEditController2::iid))
            *obj = static_cast<Vst::IEditController2*>(this);
        else if (sameIid(targetIid, Vst::IConnectionPoint::iid))
            *obj = static_cast<Vst::IConnectionPoint*>(this);
        else if (sameIid(targetIid, Vst::IMidiMapping::iid))
            *obj = static_cast<Vst::IMidiMapping*>(this);
        else if (sameIid(targetIid, Vst::ChannelContext::IInfoListener::iid))
            *obj = static_cast<Vst::ChannelContext::IInfoListener*>(this);
        else if (sameIid(targetIid, Vst::IUnitInfo::iid))
            *obj = static_cast<Vst::IUnitInfo*>(this);
        else
            return inner->queryInterface(targetIid, obj); // the wrapper's own interfaces, for its component
        retain();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override { return drop(); }

    Vst::IConnectionPoint* innerConnection() override { return connection; }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        return shielded([&] { return controller->initialize(context); });
    }
    tresult PLUGIN_API terminate() override
    {
        return shielded([&] { return controller->terminate(); });
    }

    // IEditController
    // The component's state, checked as the component checks it: a state the component refuses is
    // refused here too, and one it takes is taken. The wrapper's controller reads its values from
    // the processor rather than from the stream, and answers kNotImplemented although it took them.
    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        return shielded(
            [&]() -> tresult
            {
                std::vector<std::uint8_t> bytes;
                if (!readHostStream(*state, bytes) || !wholeState(bytes))
                    return kResultFalse;
                StateStream copy(bytes.data(), bytes.size());
                const HandingOver during(handler);
                const tresult result = controller->setComponentState(&copy);
                return result == kResultOk || result == kNotImplemented ? kResultOk : kResultFalse;
            });
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        return shielded([&] { return controller->setState(state); });
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        return shielded([&] { return controller->getState(state); });
    }
    int32 PLUGIN_API getParameterCount() override { return controller->getParameterCount(); }
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) override
    {
        if (paramIndex < 0 || paramIndex >= controller->getParameterCount())
            return kInvalidArgument;
        return shielded([&] { return controller->getParameterInfo(paramIndex, info); });
    }
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                             Vst::String128 string) override
    {
        if (string == nullptr || !std::isfinite(valueNormalized))
            return kInvalidArgument;
        return shielded(
            [&]
            { return controller->getParamStringByValue(id, std::clamp(valueNormalized, 0.0, 1.0), string); });
    }
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                             Vst::ParamValue& valueNormalized) override
    {
        Vst::String128 copy{};
        if (!copyHostText(string, copy))
            return kInvalidArgument;
        Vst::ParamValue value = 0.0;
        const tresult result = shielded([&] { return controller->getParamValueByString(id, copy, value); });
        if (result == kResultOk)
            valueNormalized = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
        return result;
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id,
                                                      Vst::ParamValue valueNormalized) override
    {
        const double value = std::isfinite(valueNormalized) ? std::clamp(valueNormalized, 0.0, 1.0) : 0.0;
        return controller->normalizedParamToPlain(id, value);
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue) override
    {
        if (!std::isfinite(plainValue))
            return 0.0;
        const double value = controller->plainParamToNormalized(id, plainValue);
        return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    }
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override
    {
        return controller->getParamNormalized(id);
    }
    // A host value lies in 0..1: beyond it the mappings reach ratios below zero and gains that
    // overflow, so it is held at the nearer end; a non-finite one is ignored.
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override
    {
        if (!std::isfinite(value))
            return kInvalidArgument;
        return shielded([&] { return controller->setParamNormalized(id, std::clamp(value, 0.0, 1.0)); });
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* hostHandler) override
    {
        return shielded(
            [&]
            {
                handler.setHost(hostHandler);
                // Cleared first, so that the wrapper asks a new host handler for its other interfaces.
                controller->setComponentHandler(nullptr);
                return controller->setComponentHandler(hostHandler != nullptr ? &handler : nullptr);
            });
    }
    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        // The only view there is; compared without reading past the host's text.
        if (name == nullptr || std::strncmp(name, Vst::ViewType::kEditor, sizeof "editor") != 0)
            return nullptr;
        IPlugView* view = nullptr;
        try
        {
            view = controller->createView(Vst::ViewType::kEditor);
            if (view == nullptr)
                return nullptr;
            return new GuardedView(view);
        }
        catch (...)
        {
            if (view != nullptr)
                view->release();
            return nullptr;
        }
    }

    // IEditController2
    tresult PLUGIN_API setKnobMode(Vst::KnobMode mode) override { return controller2->setKnobMode(mode); }
    tresult PLUGIN_API openHelp(TBool onlyCheck) override { return controller2->openHelp(onlyCheck); }
    tresult PLUGIN_API openAboutBox(TBool onlyCheck) override { return controller2->openAboutBox(onlyCheck); }

    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override
    {
        if (other == nullptr)
            return kInvalidArgument;
        return shielded([&] { return connection->connect(unwrapped(other)); });
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override
    {
        return shielded([&] { return connection->disconnect(unwrapped(other)); });
    }
    tresult PLUGIN_API notify(Vst::IMessage* message) override
    {
        if (message == nullptr || message->getAttributes() == nullptr)
            return kInvalidArgument;
        return shielded([&] { return connection->notify(message); });
    }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                   Vst::CtrlNumber midiControllerNumber,
                                                   Vst::ParamID& id) override
    {
        return midi->getMidiControllerAssignment(busIndex, channel, midiControllerNumber, id);
    }

    // IInfoListener
    tresult PLUGIN_API setChannelContextInfos(Vst::IAttributeList* list) override
    {
        if (list == nullptr)
            return kInvalidArgument;
        return shielded([&] { return channelInfo->setChannelContextInfos(list); });
    }

private:
    FUnknown* inner;
    Vst::IEditController* controller;
    Vst::IEditController2* controller2;
    Vst::IConnectionPoint* connection;
    Vst::IMidiMapping* midi;
    Vst::ChannelContext::IInfoListener* channelInfo;
    GuardedHandler handler;
};

} // namespace

FUnknown* guardController(FUnknown* object)
{
    auto* guarded = new (std::nothrow) GuardedController(object);
    if (guarded == nullptr)
    {
        object->release();
        return nullptr;
    }
    if (!guarded->complete())
    {
        guarded->release();
        return nullptr;
    }
    return static_cast<Vst::IEditController*>(guarded);
}
} // namespace dovrik::vst3::guard
