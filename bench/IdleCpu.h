#pragma once
// What a loaded plug-in without an editor costs the processor besides its audio: instances of the
// built stereo plug-in processing silence in real time (one host block of 512 frames every 512 /
// 48000 s) on this thread, and the CPU time every other thread of the process used meanwhile,
// from getrusage of the process less that of this thread.

#include <string>
#include <vector>

namespace dovrik_bench
{

struct IdleFigure
{
    int instances;
    double seconds;        // wall-clock time measured
    double percentOfACore; // the other threads' CPU time over the wall-clock time, in %
};

std::vector<IdleFigure> measureIdleCpu(const std::string& pluginPath, double seconds);

} // namespace dovrik_bench
