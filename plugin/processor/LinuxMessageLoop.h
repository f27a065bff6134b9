// Lets the framework's plug-in message thread on Linux sleep until an event arrives instead of
// waking every millisecond. Included by each wrapper's translation unit (VST 2.4, VST3, LV2) just
// before the framework's wrapper source, which it changes in one respect only: the message thread's
// loop (MessageThread::run in juce_LinuxMessageThread.h, "if nothing was dispatched, sleep 1 ms")
// reaches dispatchNextMessageOnSystemQueue through the name defined at the end of this file.
//
// On the message thread that function now sleeps in poll on the framework's own descriptors (the
// message queue's socket, the X connection) until one is ready, then dispatches, as the framework's
// event loop of a standalone program does. Posted messages and timer callbacks wake it through the
// socket. When the thread is asked to stop (a host-driven event loop takes over: effEditIdle or an
// open editor in VST 2.4, the host's run loop in VST3, the UI's idle calls in LV2; or the last
// instance goes), the stopping thread wakes it through an event descriptor of ours: a posted message
// would not do, since the framework drops messages posted after its quit message. On every other
// thread (the host's, driving the loop) the call is the framework's unchanged: dispatch what is
// pending, never wait.
#pragma once

#if defined(__linux__)

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace juce
{
// The framework's, in juce_linux_Messaging.cpp.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);

namespace dovrik_message_loop
{
// The descriptors the framework's event loop watches (LinuxMessageLoop.cpp: the framework's header
// that lists them has no include guard, and the VST3 wrapper includes it too).
std::vector<int> frameworkDescriptors();

// The name the framework gives its plug-in message thread (juce_LinuxMessageThread.h).
inline constexpr const char* messageThreadName = "JUCE Plugin Message Thread";

// Descriptors registered after the wait began (none are, while the message thread runs) are seen
// after at most this long.
inline constexpr int pollTimeoutMs = 1000;

// An event descriptor that becomes readable when the thread is told to exit. The thread's listener
// list holds its lock while it calls a listener, so after removeListener no call is running.
class ExitSignal final : Thread::Listener
{
public:
    explicit ExitSignal(Thread& t) : thread(t), fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        thread.addListener(this);
    }
    ~ExitSignal() override
    {
        thread.removeListener(this);
        if (fd >= 0)
            close(fd);
    }
    int descriptor() const { return fd; }

private:
    void exitSignalSent() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(fd, &one, sizeof one);
    }

    Thread& thread;
    const int fd;
};

// Sleeps until one of the framework's descriptors or the exit signal is ready, or the time-out.
inline void waitForEvent(const ExitSignal& exit)
{
    std::vector<pollfd> fds;
    for (const int fd : frameworkDescriptors())
        fds.push_back({fd, POLLIN, 0});
    if (exit.descriptor() >= 0)
        fds.push_back({exit.descriptor(), POLLIN, 0});
    poll(fds.data(), static_cast<nfds_t>(fds.size()), pollTimeoutMs);
}
} // namespace dovrik_message_loop

// Message thread: sleeps until one event is dispatched, or returns false once the thread should
// exit. Other threads: the framework's call, which returns false at once when nothing is pending.
inline bool dispatchNextMessageOrWait(bool returnIfNoPendingMessages)
{
    Thread* const thread = Thread::getCurrentThread();
    if (!returnIfNoPendingMessages || thread == nullptr ||
        thread->getThreadName() != dovrik_message_loop::messageThreadName)
        return dispatchNextMessageOnSystemQueue(returnIfNoPendingMessages);

    if (dispatchNextMessageOnSystemQueue(true))
        return true;
    // The exit flag is read after the listener is in place: an exit signalled before is seen
    // here, one signalled after makes the descriptor readable.
    const dovrik_message_loop::ExitSignal exit(*thread);
    while (!thread->threadShouldExit())
    {
        dovrik_message_loop::waitForEvent(exit);
        if (dispatchNextMessageOnSystemQueue(true))
            return true;
    }
    return false;
}
} // namespace juce

#define dispatchNextMessageOnSystemQueue dispatchNextMessageOrWait

#endif
