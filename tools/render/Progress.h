// The progress bar on stderr while a file renders, drawn only when stderr is a terminal so that logs
// and pipes get nothing but the summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace dovrik::render
{
class ProgressBar
{
public:
    // totalFrames may be unknown (0 or less): the bar then shows the seconds done.
    ProgressBar(std::int64_t totalFrames, int sampleRate, bool enabled);
    // Redraws at most ten times a second.
    void update(std::int64_t framesDone);
    // Clears the bar's line.
    void finish();

    static bool stderrIsTerminal();

private:
    void draw(std::int64_t framesDone);

    const std::int64_t total;
    const int rate;
    const bool enabled;
    bool drawn = false;
    std::chrono::steady_clock::time_point lastDraw;
};
} // namespace dovrik::render
