// The framework opens its display with a table of atoms (juce_linux_XWindowSystem.cpp, Atoms),
// some of which it only looks up, leaving None where the server has none: a window manager makes
// them. It then names them without a check: ChangeProperty of WM_PROTOCOLS for every window it
// creates, GetProperty of WM_STATE when it asks whether a window is minimised. Atoms are only names
// on the server, so making the ones it looks up, then building its table again, leaves it none.
#if defined(__linux__)
// The framework declares its X11 window system only when asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dovrik
{
#if defined(__linux__)
void makeWindowManagerAtoms()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    // The names the framework's table only looks up.
    static constexpr const char* lookedUp[]{"WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                            "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                            "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN"};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    bool made = false;
    for (const char* name : lookedUp)
        if (x11->xInternAtom(display, name, True) == None)
        {
            x11->xInternAtom(display, name, False);
            made = true;
        }
    // The table is the window system's own member, read through a const reference.
    if (made)
        const_cast<juce::XWindowSystemUtilities::Atoms&>(windowSystem->getAtoms()) =
            juce::XWindowSystemUtilities::Atoms(display);
}
#else
void makeWindowManagerAtoms() {}
#endif
} // namespace dovrik
