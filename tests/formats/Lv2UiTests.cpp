// Both LV2 builds' UI as a bare LV2 host shows it (run under an X server): lv2ui_descriptor,
// instantiate in a window of the host's, the size it asks for, idle calls, port events in and port
// writes out. The editor's edits, made with the mouse through XTest, reach the host as writes to the
// right port inside ui:touch gestures; the host's values reach the editor, and an editor showing
// the host's value writes nothing back: it never announces a change the user did not make.

#include "Lv2Layout.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using dovrik::lv2::PortLayout;

struct Build
{
    const char* library;
    const dovrik::Identity* identity;
};

const Build builds[]{
    {DOVRIK_STEREO_LV2_BUNDLE "/DovrikCompressorStereo.so", &dovrik::stereoIdentity},
    {DOVRIK_MONO_LV2_BUNDLE "/DovrikCompressorMono.so", &dovrik::monoIdentity},
};

// What the UI told the host, in order: port writes and gestures.
struct HostSide
{
    struct Event
    {
        bool touch;
        std::uint32_t port;
        float value; // the written value, or 1 for a gesture's start and 0 for its end
    };
    std::vector<Event> events;
    int width = 0;
    int height = 0;

    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                      std::uint32_t protocol, const void* buffer)
    {
        auto& self = *static_cast<HostSide*>(controller);
        ASSERT_EQ(protocol, 0u);
        ASSERT_EQ(size, sizeof(float));
        float value;
        std::memcpy(&value, buffer, sizeof value);
        self.events.push_back({false, port, value});
    }
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
    {
        static_cast<HostSide*>(handle)->events.push_back({true, port, grabbed ? 1.0f : 0.0f});
    }
    // The writes to a port, each of which must lie inside a gesture on that port.
    std::vector<float> writesInsideGestures(std::uint32_t port) const
    {
        std::vector<float> writes;
        bool open = false;
        for (const auto& e : events)
        {
            if (e.port != port)
                continue;
            if (e.touch)
            {
                EXPECT_NE(open, e.value == 1.0f) << "gestures on port " << port << " do not alternate";
                open = e.value == 1.0f;
            }
            else
            {
                EXPECT_TRUE(open) << "a write to port " << port << " outside a gesture";
                writes.push_back(e.value);
            }
        }
        EXPECT_FALSE(open) << "a gesture on port " << port << " left open";
        return writes;
    }
    static int resize(LV2UI_Feature_Handle handle, int w, int h)
    {
        auto& self = *static_cast<HostSide*>(handle);
        self.width = w;
        self.height = h;
        return 0;
    }
};

// A bare X server has no window manager, so atoms the framework only looks up (WM_STATE and the
// like) do not exist until a client makes them, and its requests with them fail: a host's toolkit
// (GTK, Qt) makes them, and installs an error handler that reports and carries on where Xlib's
// default one ends the process. Without the atoms the editor takes no mouse input.
int reportXError(Display*, XErrorEvent* error)
{
    std::fprintf(stderr, "X error %d (request %d) ignored, as a host's toolkit does\n",
                 static_cast<int>(error->error_code), static_cast<int>(error->request_code));
    return 0;
}

class Lv2Ui : public ::testing::TestWithParam<Build>
{
protected:
    void SetUp() override
    {
        XSetErrorHandler(reportXError);
        // One connection for the whole run: a bare X server resets when its last client leaves,
        // and refuses connections meanwhile.
        static Display* const shared = []
        {
            Display* d = XOpenDisplay(nullptr);
            for (const char* name : {"WM_STATE",
                                     "_NET_WM_STATE",
                                     "_NET_WM_STATE_HIDDEN",
                                     "_NET_WM_PID",
                                     "_NET_WM_NAME",
                                     "_NET_WM_WINDOW_TYPE",
                                     "_NET_WM_WINDOW_TYPE_NORMAL",
                                     "_NET_FRAME_EXTENTS",
                                     "_NET_ACTIVE_WINDOW",
                                     "_NET_WM_USER_TIME",
                                     "_NET_WM_ICON",
                                     "_NET_WM_PING",
                                     "_MOTIF_WM_HINTS",
                                     "UTF8_STRING",
                                     "WM_PROTOCOLS",
                                     "WM_DELETE_WINDOW",
                                     "WM_TAKE_FOCUS",
                                     "_XEMBED",
                                     "_XEMBED_INFO",
                                     "XdndAware"})
                if (d != nullptr)
                    XInternAtom(d, name, False);
            return d;
        }();
        display = shared;
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        library = dlopen(GetParam().library, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto* entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(entry(1), nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 500, 500, 0, 0, 0);
        XSelectInput(display, parent, StructureNotifyMask);
        XMapWindow(display, parent);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify || event.xmap.window != parent);
    }
    void TearDown() override
    {
        if (display == nullptr)
            return;
        if (handle != nullptr)
            descriptor->cleanup(handle);
        XDestroyWindow(display, parent);
        XSync(display, False);
        // The library stays loaded: the framework's threads may outlive the last UI briefly.
    }

    LV2UI_Handle open()
    {
        touchFeature = {&host, HostSide::touch};
        resizeFeature = {&host, HostSide::resize};
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        touch = {LV2_UI__touch, &touchFeature};
        resize = {LV2_UI__resize, &resizeFeature};
        const LV2_Feature* features[]{&parentFeature, &touch, &resize, nullptr};
        return descriptor->instantiate(descriptor, dovrik::lv2::pluginUri(identity()), "", HostSide::write,
                                       &host, &widget, features);
    }
    // Idle calls for a while, as a host's UI loop makes them.
    void idleFor(int milliseconds)
    {
        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            idle->idle(handle);
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Idle calls until the editor's window is on the screen (at most ten seconds), as a user waits
    // to see the editor before clicking it: on a loaded machine that may take a while.
    bool shown()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget)),
                                     &attributes) != 0 &&
                attributes.map_state == IsViewable)
                return true;
            idleFor(20);
        }
        return false;
    }
    void portEvent(std::uint32_t port, float value)
    {
        descriptor->port_event(handle, port, sizeof value, 0, &value);
    }
    // Mouse events at a point of the editor, which sits at the parent's top left, the parent at the
    // screen's.
    void pointer(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        idleFor(60);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
        idleFor(60);
    }
    const dovrik::Identity& identity() const { return *GetParam().identity; }

    Display* display = nullptr;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    Window parent = 0;
    HostSide host;
    LV2UI_Touch touchFeature{};
    LV2UI_Resize resizeFeature{};
    LV2_Feature parentFeature{}, touch{}, resize{};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = nullptr;
    const PortLayout layout{GetParam().identity->numChannels};
};

TEST_P(Lv2Ui, refusesAHostWithoutAParentWindowOrForAnotherPlugin)
{
    const LV2_Feature* none[]{nullptr};
    EXPECT_EQ(descriptor->instantiate(descriptor, dovrik::lv2::pluginUri(identity()), "", HostSide::write,
                                      &host, &widget, none),
              nullptr);
    EXPECT_EQ(descriptor->instantiate(descriptor, dovrik::lv2::pluginUri(identity()), "", HostSide::write,
                                      &host, &widget, nullptr),
              nullptr);
    parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature* features[]{&parentFeature, nullptr};
    EXPECT_EQ(
        descriptor->instantiate(descriptor, "urn:another", "", HostSide::write, &host, &widget, features),
        nullptr);
}

TEST_P(Lv2Ui, editsReachTheHostInsideGesturesAndTheHostsValuesReachTheEditor)
{
    EXPECT_STREQ(descriptor->URI, dovrik::lv2::uiUri(identity()).c_str());
    handle = open();
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(shown());
    EXPECT_EQ(host.width, 424);
    EXPECT_EQ(host.height, 414);
    // The host gives every port's value first, as hosts do when a UI opens.
    for (const auto& info : dovrik::parameterTable)
        portEvent(layout.parameter(info.index), info.defaultNative);
    idleFor(300);
    EXPECT_TRUE(host.events.empty()) << "the editor wrote values nobody changed";

    // The host switches Bypass on; the editor follows, and a click on its switch turns it off again,
    // written back as the host's port value.
    const std::uint32_t bypassPort = layout.parameter(dovrik::bypassIndex);
    portEvent(bypassPort, 1.0f);
    idleFor(200);
    EXPECT_TRUE(host.events.empty());
    pointer(8 + 10, 8 + 10);
    pointer(8 + 12, 8 + 12);
    button(true);
    button(false);
    idleFor(100);
    const auto bypassWrites = host.writesInsideGestures(bypassPort);
    ASSERT_EQ(bypassWrites.size(), 1u);
    EXPECT_EQ(bypassWrites[0], 0.0f);
    for (const auto& e : host.events)
        EXPECT_EQ(e.port, bypassPort) << "the click reached another port";

    // A drag on the attack slider: every value inside a gesture on the attack port, in the native
    // range, the last where the pointer let go.
    host.events.clear();
    const std::uint32_t attackPort = layout.parameter(dovrik::attackIndex);
    pointer(8 + 100, 350 + 12);
    button(true);
    for (int x = 130; x <= 310; x += 30)
        pointer(8 + x, 350 + 12);
    button(false);
    idleFor(100);
    const auto attackWrites = host.writesInsideGestures(attackPort);
    ASSERT_GE(attackWrites.size(), 2u) << "the drag wrote too little";
    for (const float value : attackWrites)
        EXPECT_TRUE(dovrik::nativeRangeOf(dovrik::attackIndex).contains(value)) << value;
    EXPECT_GT(attackWrites.back(), attackWrites.front()) << "a drag to the right lengthens the attack";
    for (const auto& e : host.events)
        EXPECT_EQ(e.port, attackPort) << "the drag reached another port";

    // The host echoes the value it now holds: the editor shows it already and writes nothing.
    host.events.clear();
    portEvent(attackPort, attackWrites.back());
    idleFor(200);
    EXPECT_TRUE(host.events.empty());

    // Host changes of every kind, the meters too, and values no port should hold.
    for (const auto& info : dovrik::parameterTable)
        portEvent(layout.parameter(info.index), static_cast<float>(info.range.high));
    portEvent(layout.meter(0), -12.0f);
    portEvent(layout.meter(1), -3.0f);
    portEvent(layout.parameter(dovrik::thresholdIndex), std::numeric_limits<float>::quiet_NaN());
    portEvent(layout.count() + 5, 1.0f);
    descriptor->port_event(handle, attackPort, 3, 0, "abc");
    descriptor->port_event(handle, attackPort, sizeof(float), 0, nullptr);
    idleFor(200);
    EXPECT_TRUE(host.events.empty());

    descriptor->cleanup(handle);
    handle = nullptr;
    // A second editor after the first.
    handle = open();
    ASSERT_NE(handle, nullptr);
    idleFor(100);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Lv2Ui, ::testing::ValuesIn(builds),
                         [](const auto& test) { return std::string(test.param.identity->fileName); });
} // namespace
