// The plug-in's LV2 UI, lv2ui_descriptor: our editor embedded in the host's window (ui:parent),
// driven through the UI's ports alone. Every edit is a port write through the host's write
// function, inside ui:touch begin and end where the host gives that feature, so the host's
// controls and automation follow the editor; the host's port events (its own changes, automation,
// the meter outputs) come back to the editor. The framework's message loop runs in the host's
// idle calls (ui:idleInterface) while a UI is open.
// The framework declares its X11 window system, which its message thread needs, only when asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Deliverable.h"
#include "Lv2Layout.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

// Before the framework's message thread: it waits on events instead of polling.
#include "LinuxMessageLoop.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using namespace dovrik;
using namespace dovrik::lv2;

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    if (features == nullptr)
        return nullptr;
    for (int i = 0; i < 256 && features[i] != nullptr; ++i)
        if (features[i]->URI != nullptr && std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    return nullptr;
}

// The editor's view of the plug-in: the values the host's port events last gave, and edits written
// back as port values. The host calls the UI on one thread, which is the message thread while the
// UI is open, so every member is touched on that thread only.
class PortLink final : public EditorLink
{
    enum class Gesture
    {
        none,
        editor,  // between the editor's begin and end
        implicit // opened by a write outside one, ended after the idle call's events
    };

public:
    PortLink(LV2UI_Write_Function writeToUse, LV2UI_Controller controllerToUse, const LV2UI_Touch* touchToUse)
        : layout{deliverable.numChannels}, writeFunction(writeToUse), controller(controllerToUse),
          touch(touchToUse != nullptr && touchToUse->touch != nullptr ? touchToUse : nullptr)
    {
        for (int i = 0; i < numControls; ++i)
            controls[static_cast<std::size_t>(i)] = parameterTable[static_cast<std::size_t>(i)].defaultNative;
    }

    float getControl(int index) const override
    {
        return index >= 0 && index < numControls ? controls[static_cast<std::size_t>(index)] : 0.0f;
    }
    float getMeter(int index) const override
    {
        return index >= 0 && index < PortLayout::numMeters ? meters[static_cast<std::size_t>(index)] : 0.0f;
    }
    // The curve view stores all three of its values at once: only the changed ones reach the host.
    void setNativeValue(int index, float nativeValue) override
    {
        if (index < 0 || index >= numControls ||
            std::bit_cast<std::uint32_t>(nativeValue) ==
                std::bit_cast<std::uint32_t>(controls[static_cast<std::size_t>(index)]))
            return;
        controls[static_cast<std::size_t>(index)] = nativeValue;
        write(index, nativeValue);
    }
    void beginGesture(int index) override
    {
        if (index < 0 || index >= numSwitches)
            return;
        auto& gesture = gestures[static_cast<std::size_t>(index)];
        if (gesture == Gesture::none)
            grab(index, true);
        gesture = Gesture::editor;
    }
    void endGesture(int index) override
    {
        if (index < 0 || index >= numSwitches)
            return;
        auto& gesture = gestures[static_cast<std::size_t>(index)];
        if (gesture != Gesture::none)
            grab(index, false);
        gesture = Gesture::none;
    }
    // Ends the gestures that writes outside the editor's own opened: after each idle call's events,
    // so a drag without a gesture of its own reaches the host as one gesture per batch of events.
    void endImplicitGestures()
    {
        for (int i = 0; i < numSwitches; ++i)
            if (gestures[static_cast<std::size_t>(i)] == Gesture::implicit)
                endGesture(i);
    }
    bool isBypassed() const override { return bypass; }
    void setBypassNotifyingHost(bool on) override
    {
        bypass = on;
        write(bypassIndex, on ? 1.0f : 0.0f);
    }
    bool hasSidechain() const override { return true; }
    bool isSidechainOn() const override { return sidechain; }
    void setSidechainNotifyingHost(bool on) override
    {
        sidechain = on;
        write(sidechainIndex, on ? 1.0f : 0.0f);
    }
    bool keyArriving() const override { return keyArrives; }
    void attachChangeFlag(std::atomic<std::int32_t>* flag) override { changeFlag = flag; }
    void detachChangeFlag() override { changeFlag = nullptr; }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof(float) || buffer == nullptr)
            return;
        float value;
        std::memcpy(&value, buffer, sizeof value);
        if (std::isnan(value))
            return;
        if (port >= layout.meter(0) && port < layout.meter(PortLayout::numMeters))
        {
            meters[port - layout.meter(0)] = value;
            return;
        }
        if (port == layout.keyArriving())
        {
            keyArrives = value >= 0.5f;
            return;
        }
        if (port == layout.sidechain())
        {
            sidechain = value >= 0.5f;
            if (changeFlag != nullptr)
                changeFlag->exchange(1);
            return;
        }
        const int index = layout.parameterOf(port);
        if (index < 0)
            return;
        if (index == bypassIndex)
            bypass = value >= 0.5f;
        else
            controls[static_cast<std::size_t>(index)] =
                parameterTable[static_cast<std::size_t>(index)].range.clamp(value);
        if (changeFlag != nullptr)
            changeFlag->exchange(1);
    }

private:
    // Every write lies inside a gesture on its port, so hosts that record touches see each edit.
    void write(int index, float value)
    {
        auto& gesture = gestures[static_cast<std::size_t>(index)];
        if (gesture == Gesture::none)
        {
            grab(index, true);
            gesture = Gesture::implicit;
        }
        writeFunction(controller, portOf(index), sizeof value, 0, &value);
    }
    void grab(int index, bool grabbed)
    {
        if (touch != nullptr)
            touch->touch(touch->handle, portOf(index), grabbed);
    }
    std::uint32_t portOf(int index) const
    {
        return index == sidechainIndex ? layout.sidechain() : layout.parameter(index);
    }

    // The six parameters and the Sidechain switch, which have gestures.
    static constexpr int numSwitches = sidechainIndex + 1;

    const PortLayout layout;
    const LV2UI_Write_Function writeFunction;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;
    std::array<float, numControls> controls{};
    std::array<float, PortLayout::numMeters> meters{};
    bool bypass = false;
    bool sidechain = false;
    bool keyArrives = false;
    std::array<Gesture, numSwitches> gestures{};
    std::atomic<std::int32_t>* changeFlag = nullptr;
};

class Ui
{
public:
    Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch, void* parent,
       const LV2UI_Resize* resizeToUse, LV2UI_Widget* widget)
        : link(write, controller, touch), owner(deliverable),
          editor(std::make_unique<DovrikCompressorAudioProcessorEditor>(owner, link))
    {
        editor->setOpaque(true);
        editor->setVisible(false);
        editor->addToDesktop(0, parent);
        // As the framework's VST 2.4 editor attaches itself: made a child of the host's window once
        // more and flushed, so the X server has it there before the host moves or resizes it.
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const auto window = reinterpret_cast<::Window>(editor->getWindowHandle());
        juce::X11Symbols::getInstance()->xReparentWindow(display, window, reinterpret_cast<::Window>(parent),
                                                         0, 0);
        juce::X11Symbols::getInstance()->xFlush(display);
        editor->setVisible(true);
        *widget = editor->getWindowHandle();
        if (resizeToUse != nullptr && resizeToUse->ui_resize != nullptr)
            resizeToUse->ui_resize(resizeToUse->handle, editor->getWidth(), editor->getHeight());
    }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        link.portEvent(port, size, format, buffer);
    }

    void idle()
    {
        eventLoop->processPendingEvents();
        link.endImplicitGestures();
    }

private:
    // In this order: the framework first and gone last, the editor gone before what it shows.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
    PortLink link;
    // The framework's owner of the editor, never processing: the editor sees the plug-in through link.
    DovrikCompressorAudioProcessor owner;
    std::unique_ptr<DovrikCompressorAudioProcessorEditor> editor;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (pluginUri == nullptr || std::strcmp(pluginUri, lv2::pluginUri(deliverable)) != 0 ||
        write == nullptr || widget == nullptr || parent == nullptr)
        return nullptr;
    try
    {
        return new Ui(write, controller,
                      static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch)), parent,
                      static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize)), widget);
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle)
{
    delete static_cast<Ui*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (handle != nullptr)
        static_cast<Ui*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle)
{
    if (handle != nullptr)
        static_cast<Ui*>(handle)->idle();
    return 0;
}

const void* extensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{idle};
    return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

const std::string uiUriText = uiUri(deliverable);
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor descriptor{uiUriText.c_str(), instantiate, cleanup, portEvent,
                                             extensionData};
    return index == 0 ? &descriptor : nullptr;
}
