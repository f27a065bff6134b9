// The built plug-in's editor in a real X window, driven the way a Linux host drives a VST 2.4 editor:
// the effect is loaded through VSTPluginMain, the editor is opened into a window of ours
// (effEditGetRect, effEditOpen) and kept alive with effEditIdle from this, the host's UI thread. The
// pixels are read back from the X server; a drag with synthetic X input must reach the host as an
// edit gesture on the threshold parameter. Skips when no X display can be opened.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Last: Xlib defines macros (None, True, Bool, ...) that clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
using dovrik::vst2host::LoadedPlugin;

constexpr int curveX = 8; // the curve view's place in the editor
constexpr int curveY = 36;

struct Rgb
{
    int r, g, b;
};

std::string text(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

Rgb rgb(std::uint32_t argb)
{
    return {static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff),
            static_cast<int>(argb & 0xff)};
}

bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// A plug-in's toolkit leaves X error handling to its host, and Xlib's default handler ends the
// process. Like a desktop host, this one notes the error and carries on: without a window manager on
// the test server some of the atoms that the framework names do not exist, and setting those window
// properties fails harmlessly.
int noteXError(Display*, XErrorEvent*)
{
    return 0;
}

class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XSetErrorHandler(noteXError);
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "no X display to open the editor on";
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // What a host's UI loop does between frames: let the editor run its events, timers and paints,
    // and handle the host window's own events.
    void idle(LoadedPlugin& plugin, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do
        {
            plugin.dispatch(effEditIdle);
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }

    bool idleUntil(LoadedPlugin& plugin, const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < end)
            idle(plugin, 20);
        return condition();
    }

    Window makeHostWindow(int width, int height)
    {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, BlackPixel(display, DefaultScreen(display)),
                                BlackPixel(display, DefaultScreen(display)));
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify || event.xmap.window != window);
        return window;
    }

    // The window's pixels as the X server has them, children included.
    Rgb pixelAt(Window window, int x, int y)
    {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {-1, -1, -1};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }

    void pointerTo(Window window, int x, int y)
    {
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
    }

    Display* display = nullptr;
};

// The index of the first recorded call with this opcode and parameter index, or -1.
long firstCall(const std::vector<dovrik::vst2host::HostCall>& calls, VstInt32 opcode, VstInt32 index)
{
    const auto found =
        std::find_if(calls.begin(), calls.end(),
                     [&](const auto& call) { return call.opcode == opcode && call.index == index; });
    return found == calls.end() ? -1 : static_cast<long>(found - calls.begin());
}
} // namespace

TEST_F(EditorWindowTest, showsTheEditorInAHostWindowAndTurnsAThresholdDragIntoAnEditGesture)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        << "the X server lacks XTEST";

    std::string error;
    auto plugin = LoadedPlugin::load(DOVRIK_STEREO_PLUGIN, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->open(44100.0, 512);
    EXPECT_NE(plugin->effect().flags & effFlagsHasEditor, 0);

    ERect* rect = nullptr;
    ASSERT_NE(plugin->dispatch(effEditGetRect, 0, 0, &rect), 0);
    ASSERT_NE(rect, nullptr);
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    EXPECT_EQ(width, 424);
    EXPECT_EQ(height, 414);

    const Window window = makeHostWindow(width, height);
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);

    const Rgb background = rgb(0xffabada6);
    ASSERT_TRUE(idleUntil(*plugin, [&] { return near(pixelAt(window, 2, 2), background, 0); }))
        << "the editor never painted its background; the window shows " << text(pixelAt(window, 2, 2));
    idle(*plugin, 200);

    // Size: the editor fills the window and no further.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.width, 424);
    EXPECT_EQ(attributes.height, 414);

    const struct
    {
        int x, y;
    } groundPoints[] = {{2, 2}, {421, 200}, {200, 347}, {419, 411}, {4, 200}};
    for (const auto& point : groundPoints)
        EXPECT_TRUE(near(pixelAt(window, point.x, point.y), background, 0))
            << point.x << "," << point.y << " shows " << text(pixelAt(window, point.x, point.y));

    // The columns' gradients run from green at their tops to reddish brown at their bottoms. At the
    // defaults (threshold -20 dB, ratio 2) column 0 is filled from row 0 and column 1 from row 114.
    const Rgb top = rgb(0xff369336);
    const Rgb bottom = rgb(0xff6d3d30);
    const Rgb column0Top = pixelAt(window, curveX + 90, curveY + 1);
    const Rgb column0Bottom = pixelAt(window, curveX + 90, curveY + 305);
    const Rgb column1Top = pixelAt(window, curveX + 240, curveY + 116);
    EXPECT_TRUE(near(column0Top, top, 3)) << text(column0Top);
    // Below the threshold a faint tint lies over the gradient.
    EXPECT_TRUE(near(column0Bottom, bottom, 8)) << text(column0Bottom);
    EXPECT_TRUE(near(column1Top, top, 6)) << text(column1Top);

    // Drag column 0 upwards, pixel row by row, as a user would.
    plugin->clearHostCalls();
    const float thresholdBefore = plugin->getParameter(1);
    const int pressX = curveX + 50;
    const int pressY = curveY + 230;
    pointerTo(window, pressX, pressY);
    idle(*plugin, 50);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    idle(*plugin, 50);
    for (int step = 1; step <= 6; ++step)
    {
        pointerTo(window, pressX, pressY - 10 * step);
        idle(*plugin, 30);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(idleUntil(*plugin, [&] { return plugin->countHostCalls(audioMasterEndEdit) > 0; }));

    const auto calls = plugin->hostCalls();
    const long begin = firstCall(calls, audioMasterBeginEdit, 1);
    const long automate = firstCall(calls, audioMasterAutomate, 1);
    const long end = firstCall(calls, audioMasterEndEdit, 1);
    ASSERT_GE(begin, 0);
    ASSERT_GE(automate, 0);
    ASSERT_GE(end, 0);
    EXPECT_LT(begin, automate);
    EXPECT_LT(automate, end);
    EXPECT_GT(plugin->getParameter(1), thresholdBefore) << "dragging up raises the threshold";

    // Closing takes the editor's window away; opening again brings a new editor up in the same window.
    EXPECT_EQ(plugin->dispatch(effEditClose), 0);
    EXPECT_TRUE(idleUntil(*plugin,
                          [&] {
                              return near(pixelAt(window, 2, 2), Rgb{0, 0, 0}, 0);
                          }))
        << text(pixelAt(window, 2, 2));
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
    EXPECT_TRUE(idleUntil(*plugin, [&] { return near(pixelAt(window, 2, 2), background, 0); }));
    EXPECT_TRUE(near(pixelAt(window, curveX + 90, curveY + 1), top, 3));
    EXPECT_EQ(plugin->dispatch(effEditClose), 0);
    idle(*plugin, 50);
    XDestroyWindow(display, window);
    XSync(display, False);
    plugin.reset(); // effClose and unload
}
