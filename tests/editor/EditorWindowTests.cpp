// The built plug-in's editor in a real X window, driven the way a Linux host drives a VST 2.4 editor:
// the effect is loaded through VSTPluginMain, the editor is opened into a window of ours
// (effEditGetRect, effEditOpen) and kept alive with effEditIdle from this, the host's UI thread. The
// pixels are read back from the X server and synthetic X input drives it: a drag must reach the host as
// an edit gesture, a click on Bypass as a gesture on parameter 5, hovering over the link must bring up
// its tooltip, an editor nobody touches must announce nothing, and at the content scales a host sends
// for high-density screens the window, its pixels and its drags must follow the scale. Skips when no X
// display can be opened.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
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

    Window makeHostWindow(int width, int height, int x = 0)
    {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0, static_cast<unsigned>(width),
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

    void click(Window window, int x, int y)
    {
        pointerTo(window, x, y);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    // The plug-in's own window inside the host's, as the wrapper reparents it.
    Window pluginWindowIn(Window host)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, host, &root, &parent, &children, &count) != 0 && count > 0)
            found = children[0];
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // The top-level windows that are mapped now.
    std::set<Window> mappedTopLevels()
    {
        std::set<Window> mapped;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes a{};
                if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable)
                    mapped.insert(children[i]);
            }
        if (children != nullptr)
            XFree(children);
        return mapped;
    }

    // Loads the stereo plug-in, opens it and, when scale is not 1, sends the content scale as a host on
    // a high-density screen does, before asking for the editor's size.
    std::unique_ptr<LoadedPlugin> loadPlugin(float scale = 1.0f)
    {
        std::string error;
        auto plugin = LoadedPlugin::load(DOVRIK_STEREO_PLUGIN, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr)
            return nullptr;
        plugin->open(44100.0, 512);
        if (scale != 1.0f)
        {
            EXPECT_EQ(
                plugin->dispatch(effVendorSpecific, contentScaleIndex, contentScaleValue, nullptr, scale), 1);
        }
        return plugin;
    }

    // Opens the editor in a new host window of the size it asks for, x pixels from the screen's left
    // edge, and waits for its first paint.
    Window openEditor(LoadedPlugin& plugin, float scale = 1.0f, int x = 0)
    {
        ERect* rect = nullptr;
        EXPECT_NE(plugin.dispatch(effEditGetRect, 0, 0, &rect), 0);
        if (rect == nullptr)
            return 0;
        const Window window = makeHostWindow(rect->right - rect->left, rect->bottom - rect->top, x);
        EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
        const int corner = static_cast<int>(std::lround(2 * scale));
        EXPECT_TRUE(
            idleUntil(plugin, [&] { return near(pixelAt(window, corner, corner), rgb(0xffabada6), 0); }))
            << "the editor never painted its background";
        return window;
    }

    void closeEditor(LoadedPlugin& plugin, Window window)
    {
        EXPECT_EQ(plugin.dispatch(effEditClose), 0);
        idle(plugin, 50);
        XDestroyWindow(display, window);
        XSync(display, False);
    }

    // The wrapper's vendor-specific content scale message: index 'PreS', value 'AeCs', scale in opt.
    static constexpr VstInt32 contentScaleIndex = ('P' << 24) | ('r' << 16) | ('e' << 8) | 'S';
    static constexpr VstIntPtr contentScaleValue = ('A' << 24) | ('e' << 16) | ('C' << 8) | 's';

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

TEST_F(EditorWindowTest, anEditorNobodyTouchesAnnouncesNothingToTheHost)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    // A running plug-in: audio flows before and while the editor is open.
    std::vector<float> left(512, 0.25f);
    std::vector<float> right(512, -0.25f);
    float* channels[] = {left.data(), right.data()};
    for (int block = 0; block < 20; ++block)
        plugin->processReplacing(channels, channels, 512);
    plugin->setParameter(2, 0.6f); // an attack time the sliders do not start at
    plugin->clearHostCalls();

    const Window window = openEditor(*plugin);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end)
    {
        plugin->processReplacing(channels, channels, 512);
        idle(*plugin, 10);
    }
    EXPECT_EQ(plugin->countHostCalls(audioMasterAutomate), 0u);
    EXPECT_EQ(plugin->countHostCalls(audioMasterBeginEdit), 0u);
    closeEditor(*plugin, window);
}

TEST_F(EditorWindowTest, clickingBypassAnnouncesParameter5InsideAGesture)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    const Window window = openEditor(*plugin);
    idle(*plugin, 100);
    plugin->clearHostCalls();

    click(window, 8 + 12, 8 + 12); // on the switch's box
    ASSERT_TRUE(idleUntil(*plugin, [&] { return plugin->countHostCalls(audioMasterEndEdit) > 0; }));
    idle(*plugin, 100);

    std::ostringstream heard;
    for (const auto& call : plugin->hostCalls())
    {
        if (call.opcode == audioMasterBeginEdit)
            heard << "begin" << call.index << " ";
        else if (call.opcode == audioMasterAutomate)
            heard << "automate" << call.index << "=" << call.opt << " ";
        else if (call.opcode == audioMasterEndEdit)
            heard << "end" << call.index << " ";
    }
    EXPECT_EQ(heard.str(), "begin5 automate5=1 end5 ");
    EXPECT_EQ(plugin->getParameter(5), 1.0f);
    closeEditor(*plugin, window);
}

// With a second instance's editor open beside it, as in a mix, the tip still comes up once.
TEST_F(EditorWindowTest, hoveringOverTheLinkBringsUpOneWindowShowingItsUrl)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    auto other = loadPlugin();
    ASSERT_NE(other, nullptr);
    const Window otherWindow = openEditor(*other, 1.0f, 500);
    const Window window = openEditor(*plugin);
    // The host's window has the keyboard focus, as after the user clicked into it.
    pointerTo(window, 200, 4);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    idle(*plugin, 100);
    const auto before = mappedTopLevels();

    pointerTo(window, 352 + 30, 8 + 12);
    idle(*plugin, 50);
    pointerTo(window, 352 + 31, 8 + 13);
    Window tip = 0;
    const bool shown = idleUntil(*plugin,
                                 [&]
                                 {
                                     for (const Window w : mappedTopLevels())
                                         if (before.count(w) == 0)
                                             tip = w;
                                     return tip != 0;
                                 });
    ASSERT_TRUE(shown) << "no tooltip window was mapped";
    idle(*plugin, 400); // a second tooltip window would have come up by now
    int newWindows = 0;
    for (const Window w : mappedTopLevels())
        newWindows += before.count(w) == 0 ? 1 : 0;
    EXPECT_EQ(newWindows, 1);

    // Wide enough for "https://dovrik.audio/compressor" in the tooltip's font, one line high, and
    // with text in it.
    XWindowAttributes a{};
    XGetWindowAttributes(display, tip, &a);
    EXPECT_GT(a.width, 150);
    EXPECT_LT(a.width, 400);
    EXPECT_GT(a.height, 10);
    EXPECT_LT(a.height, 40);
    const Rgb ground = pixelAt(tip, 2, a.height / 2);
    int ink = 0;
    for (int x = 0; x < a.width; ++x)
        ink += near(pixelAt(tip, x, a.height / 2), ground, 40) ? 0 : 1;
    EXPECT_GT(ink, 20) << "the tooltip window shows no text";

    // Moving away takes it down again; closing the editor with it up is safe too.
    pointerTo(window, 200, 200);
    idle(*plugin, 300);
    closeEditor(*plugin, window);
    closeEditor(*other, otherWindow);
}

// Hosts on high-density screens send a content scale: the window grows by it, everything sits at the
// scaled places, and a drag writes per logical pixel what it writes at scale 1.
TEST_F(EditorWindowTest, followsTheHostsContentScaleInSizePixelsAndDrags)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    float thresholdAtScale1 = -1.0f;
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f})
    {
        SCOPED_TRACE("scale " + std::to_string(scale));
        plugin->setParameter(1, 0.25f); // threshold -20 dB
        if (scale != 1.0f)
        {
            EXPECT_EQ(
                plugin->dispatch(effVendorSpecific, contentScaleIndex, contentScaleValue, nullptr, scale), 1);
        }
        const auto at = [scale](int logical) { return static_cast<int>(std::floor(logical * scale)); };
        const int width = static_cast<int>(std::ceil(424 * scale));
        const int height = static_cast<int>(std::ceil(414 * scale));

        ERect* rect = nullptr;
        ASSERT_NE(plugin->dispatch(effEditGetRect, 0, 0, &rect), 0);
        ASSERT_NE(rect, nullptr);
        // The framework rounds the scaled size up, by a pixel more at some scales (at 1.25 it asks for
        // 518 rows and makes its window 519 high).
        EXPECT_GE(rect->right - rect->left, width);
        EXPECT_LE(rect->right - rect->left, width + 1);
        EXPECT_GE(rect->bottom - rect->top, height);
        EXPECT_LE(rect->bottom - rect->top, height + 1);
        const Window window = openEditor(*plugin, scale);
        idle(*plugin, 150);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, pluginWindowIn(window), &attributes);
        EXPECT_GE(attributes.width, width);
        EXPECT_LE(attributes.width, width + 1);
        EXPECT_GE(attributes.height, height);
        EXPECT_LE(attributes.height, height + 1);

        // The ground in the margins, the ends of column 0's gradient, and column 1's ratio and
        // threshold lines (rows 114 and 230 at ratio 2 and -20 dB), at the scaled places.
        const Rgb background = rgb(0xffabada6);
        for (const auto& point :
             {std::pair{2, 2}, std::pair{421, 200}, std::pair{200, 347}, std::pair{419, 411}})
            EXPECT_TRUE(near(pixelAt(window, at(point.first), at(point.second)), background, 0))
                << point.first << "," << point.second << ": "
                << text(pixelAt(window, at(point.first), at(point.second)));
        EXPECT_TRUE(near(pixelAt(window, at(curveX + 90), at(curveY + 3)), rgb(0xff369336), 4))
            << text(pixelAt(window, at(curveX + 90), at(curveY + 3)));
        EXPECT_TRUE(near(pixelAt(window, at(curveX + 90), at(curveY + 305)), rgb(0xff6d3d30), 8))
            << text(pixelAt(window, at(curveX + 90), at(curveY + 305)));
        // Column 1's and column 2's top handle line at row 115 (ratio 2, make-up 0 dB): ground just above
        // it, the gradient's green just below.
        for (const int x : {curveX + 200, curveX + 350})
        {
            const auto middleOf = [scale](int logicalRow)
            { return static_cast<int>((logicalRow + 0.5) * scale); };
            const Rgb above = pixelAt(window, at(x), middleOf(curveY + 113));
            const Rgb below = pixelAt(window, at(x), middleOf(curveY + 117));
            EXPECT_TRUE(near(above, background, 12)) << x << ": " << text(above);
            EXPECT_TRUE(near(below, rgb(0xff369336), 8)) << x << ": " << text(below);
        }

        // At scale 2 every logical pixel is a 2 x 2 block: an enlarged picture would fill each block
        // with one colour, while one drawn at the physical resolution has anti-aliased text whose
        // blocks are not uniform (column 0's "Threshold: " label).
        if (scale == 2.0f)
        {
            int mixedBlocks = 0;
            for (int y = curveY + 4; y < curveY + 20; ++y)
                for (int x = curveX + 4; x < curveX + 100; ++x)
                {
                    const Rgb c = pixelAt(window, 2 * x, 2 * y);
                    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
                        if (!near(pixelAt(window, 2 * x + dx, 2 * y + dy), c, 0))
                        {
                            ++mixedBlocks;
                            break;
                        }
                }
            EXPECT_GT(mixedBlocks, 50) << "the label looks like an enlarged bitmap";
        }

        // Drag column 0 up by 48 logical pixels in steps of 8, from a point that lies on whole
        // physical pixels at every scale.
        const auto physical = [scale](int logical) { return static_cast<int>(std::lround(logical * scale)); };
        const int pressX = curveX + 52;
        const int pressY = curveY + 228;
        plugin->clearHostCalls();
        pointerTo(window, physical(pressX), physical(pressY));
        idle(*plugin, 50);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        idle(*plugin, 50);
        for (int step = 1; step <= 6; ++step)
        {
            pointerTo(window, physical(pressX), physical(pressY - 8 * step));
            idle(*plugin, 30);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        ASSERT_TRUE(idleUntil(*plugin, [&] { return plugin->countHostCalls(audioMasterEndEdit) > 0; }));
        idle(*plugin, 50);
        const float threshold = plugin->getParameter(1);
        EXPECT_GT(threshold, 0.25f);
        if (scale == 1.0f)
        {
            thresholdAtScale1 = threshold;
        }
        else
        {
            EXPECT_EQ(threshold, thresholdAtScale1);
        }

        closeEditor(*plugin, window);
    }
}
