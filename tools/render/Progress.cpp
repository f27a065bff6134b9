#include "Progress.h"

#include "SignalCleanup.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dovrik::render
{
namespace
{
constexpr std::size_t barWidth = 30;
constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr double settleSeconds = 0.25;
} // namespace

ProgressBar::ProgressBar(std::int64_t totalFrames, int sampleRate, bool enable)
    : total(totalFrames), rate(std::max(sampleRate, 1)), enabled(enable),
      start(std::chrono::steady_clock::now())
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

bool ProgressBar::stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

std::string ProgressBar::clockText(double seconds)
{
    const auto whole = static_cast<long long>(std::max(0.0, std::floor(seconds)));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string ProgressBar::lineText(std::int64_t framesDone, std::int64_t totalFrames, int sampleRate,
                                  double elapsedSeconds)
{
    const double done = static_cast<double>(framesDone) / sampleRate;
    std::string text;
    if (totalFrames > 0)
    {
        const double fraction =
            std::clamp(static_cast<double>(framesDone) / static_cast<double>(totalFrames), 0.0, 1.0);
        const auto filled = static_cast<std::size_t>(fraction * barWidth);
        char percent[16];
        std::snprintf(percent, sizeof percent, "] %3d%%  ", static_cast<int>(fraction * 100.0));
        text.append("[").append(filled, '#').append(barWidth - filled, '.').append(percent);
        text.append(clockText(done))
            .append(" of ")
            .append(clockText(static_cast<double>(totalFrames) / sampleRate));
    }
    else
        text.append("rendering... ").append(clockText(done));
    if (elapsedSeconds < settleSeconds || done <= 0.0)
        return text;
    const double speed = done / elapsedSeconds;
    char figure[48];
    std::snprintf(figure, sizeof figure, speed >= 10.0 ? "  %.0fx real time" : "  %.1fx real time", speed);
    text.append(figure);
    if (totalFrames > 0)
    {
        const double left =
            static_cast<double>(std::max<std::int64_t>(totalFrames - framesDone, 0)) / sampleRate;
        text.append(", ").append(clockText(std::ceil(left / speed))).append(" left");
    }
    return text;
}

void ProgressBar::update(std::int64_t framesDone)
{
    if (!enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn && now - lastDraw < redrawInterval)
        return;
    lastDraw = now;
    const std::string text =
        lineText(framesDone, total, rate, std::chrono::duration<double>(now - start).count());
    // Cleared to the end: the line may have been longer a moment ago.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    drawn = true;
    SignalCleanup::setLineOpen(true);
}

void ProgressBar::finish()
{
    if (!enabled || !drawn)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn = false;
    SignalCleanup::setLineOpen(false);
}
} // namespace dovrik::render
