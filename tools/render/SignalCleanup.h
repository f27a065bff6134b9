// What the renderer does on signals: a file-size limit (SIGXFSZ) is ignored so that the write fails
// with EFBIG and takes the ordinary error path; SIGINT, SIGTERM and SIGHUP print one line and end
// with 128 + the signal; a crash or a closed pipe ends as the signal means to. In every case the
// temporary output file goes, so no partial file is left beside OUT, and child processes that were
// handed over are told too. Holds at most one temporary path at a time.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace dovrik::render::SignalCleanup
{
// Main thread, first thing in main: installs the handlers.
void install();
// In a child just forked: forgets the parent's children, temporary file and message.
void startChild();
// Main thread. The line printed on an interrupt ("dovrik-render: interrupted, 'out.wav' not written");
// empty prints nothing (a batch's children leave it to the parent). Copied into a fixed buffer.
void setInterruptMessage(const std::string& line);
// Main thread. The path is copied into a fixed buffer the handler reads. Paths longer than that
// buffer are not removed on a signal.
void removeOnSignal(const std::string& temporaryPath);
// Main thread: the file is gone or has been renamed into place.
void forget();
// Main thread: a progress line is on the terminal without its end of line, so the interrupt's
// message first ends it.
void setLineOpen(bool open);
// Main thread: while one exists, SIGINT, SIGTERM and SIGHUP wait, and arrive when the last one goes;
// for the few steps between creating a temporary file and handing its path to removeOnSignal.
class DeferredInterrupts
{
public:
    DeferredInterrupts();
    ~DeferredInterrupts();
    DeferredInterrupts(const DeferredInterrupts&) = delete;
    DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;

private:
    sigset_t previous;
};
// Main thread: an interrupt is passed on to this child (a plug-in probe, a batch's renders) until
// forgotten. Up to 64 at a time.
void forwardTo(pid_t child);
void stopForwarding(pid_t child);
} // namespace dovrik::render::SignalCleanup
