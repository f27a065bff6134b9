// A host's window on the X server DISPLAY names, for the editor cases: opened, mapped and handed to
// the plug-in, with no X error handler installed, so that any request of the plug-in's that fails
// ends the process as Xlib's default handler does.
#pragma once

#include "PluginLoader.h"

namespace dovrik_suite
{
// The plug-in's editor shown in a window of the host's for milliseconds; false when no display
// opens or the plug-in shows no editor.
bool showEditorInHostWindow(Plugin& plugin, int milliseconds);
} // namespace dovrik_suite
