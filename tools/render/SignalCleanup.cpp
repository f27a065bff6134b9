#include "SignalCleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace dovrik::render::SignalCleanup
{
namespace
{
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

char pathToRemove[4096];
// Set only after pathToRemove is complete, cleared before it changes: the handler reads the path
// only while this is 1.
volatile std::sig_atomic_t armed = 0;
bool installed = false;

extern "C" void onSignal(int signalNumber)
{
    if (armed != 0)
        ::unlink(pathToRemove);
    // SA_RESETHAND has restored the default action: end the way the signal meant to.
    std::raise(signalNumber);
}

void install()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signalNumber : handledSignals)
        sigaction(signalNumber, &action, nullptr);
    installed = true;
}
} // namespace

void removeOnSignal(const std::string& path)
{
    if (!installed)
        install();
    armed = 0;
    if (path.size() >= sizeof pathToRemove)
        return;
    std::memcpy(pathToRemove, path.c_str(), path.size() + 1);
    armed = 1;
}

void forget()
{
    armed = 0;
}
} // namespace dovrik::render::SignalCleanup
