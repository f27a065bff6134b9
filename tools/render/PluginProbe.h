// Loads a plug-in once in a child process before the renderer trusts it: a library that crashes or
// hangs while it is loaded, opened and closed takes only the child down, and the renderer can say so
// in one line instead of dying with it.
#pragma once

#include <optional>
#include <string>

namespace dovrik::render
{
inline constexpr int probeTimeoutSeconds = 10;

// Main thread, before the renderer starts threads of its own. Loads the library, sends effOpen, the
// rate and block size, resumes, suspends and closes it in a forked child. Returns the one-line reason,
// naming the file, when the child fails: the loader's own message, "plug-in crashed while loading
// (signal N, ...)", an unexpected exit status, or a hang past the timeout (the child is then killed).
std::optional<std::string> probePlugin(const std::string& path, double sampleRate, int blockSize,
                                       int timeoutSeconds = probeTimeoutSeconds);
} // namespace dovrik::render
