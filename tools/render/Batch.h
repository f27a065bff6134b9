// Several files with --output-dir: each renders in a child process of its own (its own plug-in
// instance), -j at a time, its lines collected and printed when it ends, so one bad file, or a
// plug-in that crashes on it, does not stop the others.
#pragma once

#include "Options.h"

namespace dovrik::render
{
// Main thread, before any plug-in is loaded in this process. Returns 0 when every file rendered,
// 1 when any failed; throws UsageError for names that would collide, FileError when DIR cannot be
// made.
int runBatch(const Options& options);
} // namespace dovrik::render
