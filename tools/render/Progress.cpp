#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace dovrik::render
{
namespace
{
constexpr int barWidth = 40;
constexpr auto redrawInterval = std::chrono::milliseconds(100);
} // namespace

ProgressBar::ProgressBar(std::int64_t totalFrames, int sampleRate, bool enable)
    : total(totalFrames), rate(std::max(sampleRate, 1)), enabled(enable)
{
}

bool ProgressBar::stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void ProgressBar::update(std::int64_t framesDone)
{
    if (!enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn && now - lastDraw < redrawInterval)
        return;
    lastDraw = now;
    draw(framesDone);
}

void ProgressBar::draw(std::int64_t framesDone)
{
    const double seconds = static_cast<double>(framesDone) / rate;
    if (total > 0)
    {
        const double fraction =
            std::clamp(static_cast<double>(framesDone) / static_cast<double>(total), 0.0, 1.0);
        const int filled = static_cast<int>(fraction * barWidth);
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(barWidth - filled), '.');
        std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f s", bar.c_str(), static_cast<int>(fraction * 100.0),
                     seconds, static_cast<double>(total) / rate);
    }
    else
        std::fprintf(stderr, "\rrendering... %.1f s", seconds);
    std::fflush(stderr);
    drawn = true;
}

void ProgressBar::finish()
{
    if (!enabled || !drawn)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn = false;
}
} // namespace dovrik::render
