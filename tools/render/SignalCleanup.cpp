#include "SignalCleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace dovrik::render::SignalCleanup
{
namespace
{
constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int fatalSignals[] = {SIGPIPE, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

char pathToRemove[4096];
char message[4096 + 64];
std::size_t messageLength = 0;
// Set only after the buffer is complete, cleared before it changes: the handler reads a buffer only
// while its flag is 1.
volatile std::sig_atomic_t pathArmed = 0;
volatile std::sig_atomic_t messageArmed = 0;
volatile std::sig_atomic_t lineOpen = 0;

constexpr int maxChildren = 64;
volatile pid_t children[maxChildren] = {};

void tellChildren(int signalNumber)
{
    for (int i = 0; i < maxChildren; ++i)
        if (const pid_t child = children[i]; child > 0)
            ::kill(child, signalNumber);
}

extern "C" void onInterrupt(int signalNumber)
{
    tellChildren(signalNumber);
    if (pathArmed != 0)
        ::unlink(pathToRemove);
    if (messageArmed != 0)
    {
        if (lineOpen != 0)
        {
            [[maybe_unused]] const auto ended = ::write(STDERR_FILENO, "\n", 1);
        }
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, messageLength);
    }
    ::_exit(128 + signalNumber);
}

extern "C" void onFatal(int signalNumber)
{
    if (pathArmed != 0)
        ::unlink(pathToRemove);
    // SA_RESETHAND has restored the default action: end the way the signal meant to.
    std::raise(signalNumber);
}

void installHandler(int signalNumber, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int other : interruptSignals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = flags;
    sigaction(signalNumber, &action, nullptr);
}
} // namespace

void install()
{
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signalNumber : interruptSignals)
        installHandler(signalNumber, onInterrupt, 0);
    for (const int signalNumber : fatalSignals)
        installHandler(signalNumber, onFatal, SA_RESETHAND | SA_NODEFER);
    setInterruptMessage("dovrik-render: interrupted");
}

void startChild()
{
    for (int i = 0; i < maxChildren; ++i)
        children[i] = 0;
    pathArmed = 0;
    messageArmed = 0;
    lineOpen = 0;
}

void setInterruptMessage(const std::string& line)
{
    messageArmed = 0;
    if (line.empty() || line.size() + 1 >= sizeof message)
        return;
    std::memcpy(message, line.data(), line.size());
    message[line.size()] = '\n';
    messageLength = line.size() + 1;
    messageArmed = 1;
}

void removeOnSignal(const std::string& temporaryPath)
{
    pathArmed = 0;
    if (temporaryPath.size() >= sizeof pathToRemove)
        return;
    std::memcpy(pathToRemove, temporaryPath.c_str(), temporaryPath.size() + 1);
    pathArmed = 1;
}

void forget()
{
    pathArmed = 0;
}

void setLineOpen(bool open)
{
    lineOpen = open ? 1 : 0;
}

DeferredInterrupts::DeferredInterrupts()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signalNumber : interruptSignals)
        sigaddset(&interrupts, signalNumber);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
}

DeferredInterrupts::~DeferredInterrupts()
{
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void forwardTo(pid_t child)
{
    for (int i = 0; i < maxChildren; ++i)
        if (children[i] == 0)
        {
            children[i] = child;
            return;
        }
}

void stopForwarding(pid_t child)
{
    for (int i = 0; i < maxChildren; ++i)
        if (children[i] == child)
            children[i] = 0;
}
} // namespace dovrik::render::SignalCleanup
