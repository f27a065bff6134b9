#include "PluginProbe.h"

#include "PluginHost.h"
#include "SignalCleanup.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace dovrik::render
{
namespace
{
// The child's exit status when the loader itself refused the library; its reason is on the pipe.
constexpr int refusedStatus = 3;

[[noreturn]] void runChild(int reportFd, const std::string& path, double sampleRate, int blockSize)
{
    SignalCleanup::startChild();
    // Whatever the plug-in prints while loading is not the renderer's output.
    if (const int devNull = ::open("/dev/null", O_WRONLY); devNull >= 0)
        ::dup2(devNull, STDOUT_FILENO);

    std::string error;
    auto plugin = vst2host::LoadedPlugin::load(path, error);
    if (plugin == nullptr)
    {
        [[maybe_unused]] const auto written = ::write(reportFd, error.data(), error.size());
        ::_exit(refusedStatus);
    }
    plugin->recordCalls = false;
    plugin->open(sampleRate, blockSize);
    plugin.reset(); // suspend, effClose, unload
    // _exit: the parent's buffered output and exit handlers are not the child's to run.
    ::_exit(0);
}

std::string describeSignal(int signalNumber)
{
    const char* name = ::strsignal(signalNumber);
    return "signal " + std::to_string(signalNumber) + (name != nullptr ? std::string(", ") + name : "");
}
} // namespace

std::optional<std::string> probePlugin(const std::string& path, double sampleRate, int blockSize,
                                       int timeoutSeconds)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::string("cannot start the plug-in check: ") + std::strerror(errno);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("cannot start the plug-in check: ") + std::strerror(errno);
    }
    if (child == 0)
    {
        ::close(fds[0]);
        runChild(fds[1], path, sampleRate, blockSize);
    }
    ::close(fds[1]);
    SignalCleanup::forwardTo(child);

    // Read the child's reason until it closes the pipe, which it does by exiting (or by crashing).
    std::string reason;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd waitFor{fds[0], POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            timedOut = ready == 0;
            break;
        }
        char buffer[512];
        const auto got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        reason.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);

    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    SignalCleanup::stopForwarding(child);

    if (timedOut)
        return "plug-in did not finish loading within " + std::to_string(timeoutSeconds) +
               " s (see --load-timeout): " + path;
    if (WIFSIGNALED(status))
        return "plug-in crashed while loading (" + describeSignal(WTERMSIG(status)) + "): " + path;
    if (WIFEXITED(status) && WEXITSTATUS(status) == refusedStatus && !reason.empty())
        return reason; // the loader's reason names the file itself
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "plug-in ended the process while loading (exit status " + std::to_string(WEXITSTATUS(status)) +
               "): " + path;
    return std::nullopt;
}
} // namespace dovrik::render
