// The progress line on stderr while a file renders, drawn only when stderr is a terminal so that logs
// and pipes get nothing but the summary: how far, how fast (a multiple of real time) and how long
// is left. While it is on screen, an interrupt's message starts on a line of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace dovrik::render
{
class ProgressBar
{
public:
    // totalFrames may be unknown (0 or less): the line then shows the time done and the speed.
    ProgressBar(std::int64_t totalFrames, int sampleRate, bool enabled);
    // Clears the line if it is still drawn (a render that ended in an error).
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws at most ten times a second.
    void update(std::int64_t framesDone);
    // Clears the line.
    void finish();

    static bool stderrIsTerminal();

    // The text of the line after elapsed seconds; speed and time left once a quarter second has
    // passed, when the speed has settled enough to plan by.
    static std::string lineText(std::int64_t framesDone, std::int64_t totalFrames, int sampleRate,
                                double elapsedSeconds);
    // "0:07", "12:34", "1:02:03".
    static std::string clockText(double seconds);

private:
    const std::int64_t total;
    const int rate;
    const bool enabled;
    bool drawn = false;
    const std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};
} // namespace dovrik::render
