#include "BareXWindow.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace dovrik_suite
{
bool showEditorInHostWindow(Plugin& plugin, int milliseconds)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 900, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify || event.xmap.window != window);
    const bool shown = plugin.showEditor(window, milliseconds);
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return shown;
}
} // namespace dovrik_suite
