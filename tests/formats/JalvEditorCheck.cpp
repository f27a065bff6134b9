// Reads back the LV2 editor that a third-party host (jalv) shows on the X display: waits for the
// host's window titled with the plug-in's name, finds the editor's 424 x 414 window inside it, and
// checks the background colour and the columns' gradient at known pixels, as the editor paints them
// at its default settings. Then clicks the editor's Bypass switch with XTest, as a user would, and
// checks that the switch shows its tick. Writes what it saw as a PPM picture when asked.
//
//   jalv_editor_check TITLE [PICTURE.ppm]      exit 0 when every pixel is as expected

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
constexpr int editorWidth = 424;
constexpr int editorHeight = 414;
constexpr int curveX = 8; // the curve view's place in the editor
constexpr int curveY = 36;

struct Rgb
{
    int r, g, b;
};

Rgb rgb(unsigned argb)
{
    return {static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff),
            static_cast<int>(argb & 0xff)};
}

bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

int noteXError(Display*, XErrorEvent*)
{
    return 0; // windows come and go while the host starts
}

bool hasName(Display* display, Window window, const std::string& title)
{
    char* name = nullptr;
    const bool found = XFetchName(display, window, &name) != 0 && name != nullptr && title == name;
    if (name != nullptr)
        XFree(name);
    return found;
}

// The deepest window of the editor's size below window (the editor's own), or 0.
Window findEditor(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        found = findEditor(display, children[i]);
        XWindowAttributes attributes{};
        if (found == 0 && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.width == editorWidth && attributes.height == editorHeight &&
            attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

Window findHostWindow(Display* display, Window window, const std::string& title)
{
    if (hasName(display, window, title))
        return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
        found = findHostWindow(display, children[i], title);
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: jalv_editor_check TITLE [PICTURE.ppm]\n");
        return 2;
    }
    XSetErrorHandler(noteXError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "jalv_editor_check: no X display\n");
        return 2;
    }

    const Rgb background = rgb(0xffabada6);
    XImage* image = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Until the host's window holds an editor that has painted its background.
    while (std::chrono::steady_clock::now() < end)
    {
        if (image != nullptr)
            XDestroyImage(image);
        image = nullptr;
        if (const Window host = findHostWindow(display, DefaultRootWindow(display), argv[1]))
            if (const Window editor = findEditor(display, host))
                image = XGetImage(display, editor, 0, 0, editorWidth, editorHeight, AllPlanes, ZPixmap);
        if (image != nullptr)
        {
            const unsigned long pixel = XGetPixel(image, 2, 2);
            if (near(rgb(static_cast<unsigned>(pixel)), background, 0))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (image == nullptr)
    {
        std::fprintf(stderr, "jalv_editor_check: no window \"%s\" with a %dx%d editor in it\n", argv[1],
                     editorWidth, editorHeight);
        return 1;
    }
    // Without a window manager nothing keeps the host's other windows from covering the editor's,
    // and they would take the picture and the click: the editor's window comes to the top, as a user
    // would bring it there.
    if (const Window host = findHostWindow(display, DefaultRootWindow(display), argv[1]))
    {
        XRaiseWindow(display, host);
        XSync(display, False);
    }
    // A moment for the first full paint, then the picture that is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XDestroyImage(image);
    image = nullptr;
    if (const Window host = findHostWindow(display, DefaultRootWindow(display), argv[1]))
        if (const Window editor = findEditor(display, host))
            image = XGetImage(display, editor, 0, 0, editorWidth, editorHeight, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        std::fprintf(stderr, "jalv_editor_check: the editor went away\n");
        return 1;
    }
    const auto at = [&](int x, int y) { return rgb(static_cast<unsigned>(XGetPixel(image, x, y))); };

    if (argc > 2)
        if (FILE* out = std::fopen(argv[2], "wb"))
        {
            std::fprintf(out, "P6\n%d %d\n255\n", editorWidth, editorHeight);
            for (int y = 0; y < editorHeight; ++y)
                for (int x = 0; x < editorWidth; ++x)
                {
                    const Rgb c = at(x, y);
                    const unsigned char bytes[3] = {static_cast<unsigned char>(c.r),
                                                    static_cast<unsigned char>(c.g),
                                                    static_cast<unsigned char>(c.b)};
                    std::fwrite(bytes, 1, 3, out);
                }
            std::fclose(out);
        }

    int failures = 0;
    const auto expect = [&](int x, int y, Rgb want, int tolerance, const char* what)
    {
        const Rgb got = at(x, y);
        if (!near(got, want, tolerance))
        {
            std::fprintf(stderr, "jalv_editor_check: %s at %d,%d is %02x%02x%02x, not %02x%02x%02x\n", what,
                         x, y, got.r, got.g, got.b, want.r, want.g, want.b);
            ++failures;
        }
    };
    for (const auto& point :
         {std::pair{2, 2}, std::pair{421, 200}, std::pair{200, 347}, std::pair{419, 411}, std::pair{4, 200}})
        expect(point.first, point.second, background, 0, "the background");
    // The gradient runs from green at the top to reddish brown at the bottom. At the defaults column 1
    // is filled from row 0 and column 2 from row 114; while the host runs the plug-in, the meters tint
    // the columns' lower parts, so the bottom colour is read in the slope between columns 1 and 2.
    const Rgb top = rgb(0xff369336);
    const Rgb bottom = rgb(0xff6d3d30);
    expect(curveX + 90, curveY + 1, top, 3, "column 1's top");
    expect(curveX + 240, curveY + 116, top, 6, "column 2's top");
    expect(curveX + 125, curveY + 305, bottom, 3, "the slope's bottom");
    XDestroyImage(image);

    // A click on the Bypass switch's box (8, 8 in the editor): the tick is dark pixels in the box.
    const auto tickPixels = [&](Window editor)
    {
        XImage* box = XGetImage(display, editor, 8, 8, 24, 24, AllPlanes, ZPixmap);
        int dark = 0;
        for (int y = 0; box != nullptr && y < 24; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const Rgb c = rgb(static_cast<unsigned>(XGetPixel(box, x, y)));
                dark += c.r < 0x40 && c.g < 0x40 && c.b < 0x40 ? 1 : 0;
            }
        if (box != nullptr)
            XDestroyImage(box);
        return dark;
    };
    const Window host = findHostWindow(display, DefaultRootWindow(display), argv[1]);
    const Window editor = host != 0 ? findEditor(display, host) : 0;
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    if (editor == 0 || !XTranslateCoordinates(display, editor, DefaultRootWindow(display), 8 + 12, 8 + 12,
                                              &rootX, &rootY, &child))
    {
        std::fprintf(stderr, "jalv_editor_check: the editor went away\n");
        return 1;
    }
    const int before = tickPixels(editor);
    XTestFakeMotionEvent(display, -1, rootX - 2, rootY - 2, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    // On a loaded machine the host can take seconds to hand the click over and repaint: the tick has
    // 10 s to appear.
    int after = 0;
    for (int i = 0; i < 100 && after <= before + 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = tickPixels(editor);
    }
    if (after <= before + 20)
    {
        std::fprintf(stderr,
                     "jalv_editor_check: a click on Bypass shows no tick (%d dark pixels, %d before)\n",
                     after, before);
        ++failures;
    }
    XCloseDisplay(display);
    if (failures == 0)
        std::printf("jalv_editor_check: the editor in \"%s\" shows its background and gradients, and "
                    "a click switches Bypass on\n",
                    argv[1]);
    return failures == 0 ? 0 : 1;
}
