// The window-manager atoms the framework's X11 windows name in their requests, made on the X server
// before the editor's first window: on a server without a window manager they are missing, and a
// request naming a missing atom (atom None) fails and ends a host that has no X error handler.
#pragma once

namespace dovrik
{
// Makes the atoms that are missing and has the framework's window system take them up. Message
// thread, before the editor's window is created; nothing to do on a desktop, where they exist, or
// away from X11.
void makeWindowManagerAtoms();
} // namespace dovrik
