// The CLAP builds' editor in a real X window of ours, the way a Linux CLAP host shows it: gui
// create, set_parent into our window, show; the host's main loop (this test) watches the descriptors
// the plug-in registered through posix-fd-support and calls on_fd when one is ready, which is all
// that drives the editor. The pixels are read back from the X server, a synthetic click on Bypass
// must reach the host as gesture begin, value and end events through flush, and closing the editor
// must hand every descriptor back. Skips when no X display can be opened.
#include "ClapDeliverables.h"
#include "ThreadWakeUps.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace dovrik_clap_test;

namespace
{
constexpr clap_id bypassId = idOf(5);

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

class ClapEditor : public ::testing::TestWithParam<Deliverable>
{
protected:
    // One connection for the whole run, as a host has.
    static void SetUpTestSuite()
    {
        display = XOpenDisplay(nullptr);
        if (display != nullptr)
            XSetErrorHandler(ignoreXErrors);
    }

    static void TearDownTestSuite()
    {
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
    }

    void SetUp() override
    {
        if (display == nullptr)
            GTEST_SKIP() << "no X display";
        std::string error;
        library = Library::open(GetParam().clapPath, error);
        ASSERT_NE(library, nullptr) << error;
        instance = std::make_unique<Instance>(*library, GetParam().id, true);
        ASSERT_NE(instance->plugin(), nullptr);
        gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        fdSupport = instance->extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
        ASSERT_NE(gui, nullptr);
        ASSERT_NE(fdSupport, nullptr);
    }

    void TearDown() override
    {
        instance.reset();
        library.reset();
    }

    Window openWindow(std::uint32_t width, std::uint32_t height)
    {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0x202020);
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify || event.xmap.window != window);
        return window;
    }

    // The host's main loop for a while: wait on the plug-in's descriptors, call on_fd for each one
    // ready. Stops early once done() holds.
    bool runMainLoop(
        int milliseconds, const std::function<bool()>& done = [] { return false; })
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            XSync(display, False);
            std::vector<pollfd> fds;
            for (const int fd : instance->fds)
                fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 10) > 0)
                for (const auto& fd : fds)
                    if (fd.revents & POLLIN)
                        fdSupport->on_fd(instance->plugin(), fd.fd, CLAP_POSIX_FD_READ);
            if (done())
                return true;
        }
        return done();
    }

    unsigned long pixelAt(Window window, int x, int y)
    {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }

    std::size_t coloursIn(Window window, std::uint32_t width, std::uint32_t height)
    {
        XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        std::set<unsigned long> colours;
        for (std::uint32_t y = 0; y < height; y += 3)
            for (std::uint32_t x = 0; x < width; x += 3)
                colours.insert(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xffffff);
        XDestroyImage(image);
        return colours.size();
    }

    void click(Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    static inline Display* display = nullptr;
    std::unique_ptr<Library> library;
    std::unique_ptr<Instance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_posix_fd_support_t* fdSupport = nullptr;
};
} // namespace

TEST_P(ClapEditor, offersAnEmbeddedX11WindowOfAFixedSize)
{
    const clap_plugin_t* p = instance->plugin();
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE(gui->is_api_supported(p, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui->get_size(p, &width, &height)); // nothing created yet
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_WAYLAND, false));

    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_GT(width, 300u);
    EXPECT_GT(height, 200u);
    EXPECT_FALSE(gui->can_resize(p));
    EXPECT_TRUE(gui->set_size(p, width, height));
    EXPECT_FALSE(gui->set_size(p, width + 10, height));
    std::uint32_t w = width + 7, h = height;
    EXPECT_FALSE(gui->adjust_size(p, &w, &h));

    ASSERT_TRUE(gui->set_scale(p, 2.0));
    std::uint32_t scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE(gui->get_size(p, &scaledWidth, &scaledHeight));
    EXPECT_EQ(scaledWidth, 2 * width);
    EXPECT_EQ(scaledHeight, 2 * height);
    EXPECT_FALSE(gui->set_scale(p, std::nan("")));
    EXPECT_FALSE(gui->set_scale(p, 0.0));
    EXPECT_TRUE(gui->set_scale(p, 1.0));

    EXPECT_FALSE(gui->set_parent(p, nullptr));
    clap_window_t wrongApi{CLAP_WINDOW_API_WIN32, {}};
    wrongApi.x11 = 1;
    EXPECT_FALSE(gui->set_parent(p, &wrongApi));
    EXPECT_FALSE(gui->set_transient(p, &wrongApi));
    gui->destroy(p);
    gui->destroy(p);
    EXPECT_TRUE(instance->fds.empty());
}

TEST_P(ClapEditor, drawsInTheHostsWindowAndSendsABypassClickAsAGesture)
{
    const clap_plugin_t* p = instance->plugin();
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    EXPECT_GE(instance->fds.size(), 2u); // the framework's message queue and the X connection
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    const Window window = openWindow(width, height);
    clap_window_t parent{CLAP_WINDOW_API_X11, {}};
    parent.x11 = window;
    ASSERT_TRUE(gui->set_parent(p, &parent));
    ASSERT_TRUE(gui->show(p));

    // Drawn: many colours where our window was one.
    ASSERT_TRUE(runMainLoop(5000, [&] { return coloursIn(window, width, height) > 20; }))
        << coloursIn(window, width, height) << " colours";
    EXPECT_NE(pixelAt(window, width / 2, height / 2), 0x202020ul);

    instance->flushRequests = 0;
    click(window, 8 + 12, 8 + 12); // the Bypass switch's box
    ASSERT_TRUE(
        runMainLoop(5000, [&] { return instance->flushRequests > 0 && instance->value(bypassId) == 1.0; }));
    runMainLoop(100);
    EXPECT_GE(instance->dirtyMarks, 1);

    OutputEvents out;
    instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(p, nullptr, out.list());
    std::ostringstream heard;
    for (const auto& event : out.received)
    {
        if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
            heard << "begin" << event.id << " ";
        else if (event.type == CLAP_EVENT_PARAM_VALUE)
            heard << "value" << event.id << "=" << event.value << " ";
        else if (event.type == CLAP_EVENT_PARAM_GESTURE_END)
            heard << "end" << event.id << " ";
    }
    EXPECT_EQ(heard.str(), "begin105 value105=1 end105 ");

    // Nothing more to send; a host that refuses events gets them later instead.
    OutputEvents again;
    instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(p, nullptr, again.list());
    EXPECT_TRUE(again.received.empty());

    // While processing, the next process call carries them.
    ASSERT_TRUE(instance->activate(testSampleRate, 256));
    click(window, 8 + 12, 8 + 12);
    ASSERT_TRUE(runMainLoop(5000, [&] { return instance->value(bypassId) == 0.0; }));
    runMainLoop(100);
    std::vector<float> left(256, 0.25f), right(256, 0.25f);
    float* runs[2] = {left.data(), right.data()};
    OutputEvents fromProcess;
    ASSERT_EQ(instance->process(runs, runs, GetParam().identity->numChannels, 256, nullptr, &fromProcess),
              CLAP_PROCESS_CONTINUE);
    std::ostringstream processed;
    for (const auto& event : fromProcess.received)
    {
        processed << event.type << ":" << event.id;
        if (event.type == CLAP_EVENT_PARAM_VALUE)
            processed << "=" << event.value;
        processed << " ";
    }
    EXPECT_EQ(processed.str(), "7:105 5:105=0 8:105 ");

    ASSERT_TRUE(gui->hide(p));
    gui->destroy(p);
    EXPECT_TRUE(instance->fds.empty());
    XDestroyWindow(display, window);
}

// The editor's changes reach the host as host values 0..1: a click halfway along the Attack
// slider (its track spans x 8 to 416) is heard as Attack's host value 0.5.
TEST_P(ClapEditor, sendsTheEditorsChangesAsHostValues)
{
    const clap_plugin_t* p = instance->plugin();
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    const Window window = openWindow(width, height);
    clap_window_t parent{CLAP_WINDOW_API_X11, {}};
    parent.x11 = window;
    ASSERT_TRUE(gui->set_parent(p, &parent));
    ASSERT_TRUE(gui->show(p));
    ASSERT_TRUE(runMainLoop(5000, [&] { return coloursIn(window, width, height) > 20; }));

    constexpr clap_id attackId = idOf(2);
    const double before = instance->value(attackId);
    click(window, 8 + 204, 350 + 12);
    ASSERT_TRUE(runMainLoop(5000, [&] { return instance->value(attackId) != before; }));
    runMainLoop(100);
    EXPECT_NEAR(instance->value(attackId), 0.5, 1.0e-4);

    OutputEvents out;
    instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(p, nullptr, out.list());
    int values = 0;
    for (const auto& event : out.received)
        if (event.type == CLAP_EVENT_PARAM_VALUE)
        {
            ++values;
            EXPECT_EQ(event.id, attackId);
            EXPECT_EQ(event.value, instance->value(attackId));
        }
    EXPECT_GE(values, 1);

    gui->destroy(p);
    XDestroyWindow(display, window);
}

// No thread of the plug-in's polls: with the editor open and the host's loop idle, none of the
// process's other threads wakes more often than 50 times a second (a 1 ms poll would be 500).
TEST_P(ClapEditor, leavesNoThreadPollingWithTheEditorOpen)
{
    const clap_plugin_t* p = instance->plugin();
    ASSERT_TRUE(instance->activate(testSampleRate, maxFrames));
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    const Window window = openWindow(width, height);
    clap_window_t parent{CLAP_WINDOW_API_X11, {}};
    parent.x11 = window;
    ASSERT_TRUE(gui->set_parent(p, &parent));
    ASSERT_TRUE(gui->show(p));
    runMainLoop(300);
    int busy = 0;
    for (const auto& [task, count] : dovrik_test::otherThreadsWakeUpsOverHalfASecond())
        if (count > 25)
        {
            ++busy;
            ADD_FAILURE() << "thread " << task << " woke " << count << " times in half a second";
        }
    EXPECT_EQ(busy, 0);
    gui->destroy(p);
    XDestroyWindow(display, window);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ClapEditor, ::testing::ValuesIn(deliverables), deliverableName);
