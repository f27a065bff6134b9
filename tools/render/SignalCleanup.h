// Removes the temporary output file when the renderer is interrupted or crashes (Ctrl-C, a kill, a
// plug-in fault), so that no partial file is left beside OUT. Holds at most one path at a time.
#pragma once

#include <string>

namespace dovrik::render::SignalCleanup
{
// Main thread. Installs the handlers on first use; the path is copied into a fixed buffer the
// handler reads. Paths longer than that buffer are not removed on a signal.
void removeOnSignal(const std::string& path);
// Main thread: the file is gone or has been renamed into place.
void forget();
} // namespace dovrik::render::SignalCleanup
