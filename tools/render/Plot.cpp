#include "Plot.h"

#include "AudioFile.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace dovrik::render
{
namespace
{
const juce::Colour background{0xff16191d};
const juce::Colour panel{0xff1e2227};
const juce::Colour grid{0xff30363d};
const juce::Colour labelColour{0xffa8b0b8};
const juce::Colour titleColour{0xffe6e9ec};
const juce::Colour inputColour{0xff6f9fd8};
const juce::Colour outputColour{0xffe8a33d};
const juce::Colour gainColour{0xff59c27a};

constexpr float left = 64.0f;
constexpr float right = plotWidth - 16.0f;
constexpr float levelTopY = 40.0f;
constexpr float levelBottomY = 262.0f;
constexpr float gainTopY = 290.0f;
constexpr float gainBottomY = plotHeight - 46.0f;
constexpr float legendY = plotHeight - 22.0f;
constexpr double levelFloorDb = -72.0; // quieter levels sit on the panel's floor

struct Range
{
    double low;
    double high;
};

double roundedUp(double value, double step)
{
    return std::ceil(value / step) * step;
}
double roundedDown(double value, double step)
{
    return std::floor(value / step) * step;
}

// 1, 2 or 5 times a power of ten, giving about `wanted` steps over span.
double niceStep(double span, int wanted)
{
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double multiple : {1.0, 2.0, 5.0})
        if (raw <= multiple * power)
            return multiple * power;
    return 10.0 * power;
}

juce::String timeLabel(double seconds, double totalSeconds)
{
    if (totalSeconds < 120.0)
        return juce::String(seconds, seconds == std::floor(seconds) ? 0 : 1) + " s";
    const int whole = static_cast<int>(std::lround(seconds));
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}

juce::String decibelLabel(double dB)
{
    return (dB > 0.0 ? "+" : "") + juce::String(static_cast<int>(dB));
}

class Painter
{
public:
    Painter(juce::Graphics& graphics, const LevelHistory& levelHistory, int rate)
        : g(graphics), history(levelHistory), sampleRate(rate)
    {
        for (const auto& bin : history.bins())
            totalFrames += bin.frames;
        totalSeconds = static_cast<double>(totalFrames) / sampleRate;
    }

    void paint(const std::string& title, const std::string& subtitle)
    {
        g.fillAll(background);
        const juce::Font titleFont(15.0f, juce::Font::bold);
        const juce::String titleText(title);
        const float titleWidth = titleFont.getStringWidthFloat(titleText);
        const float textRight = right;
        g.setColour(titleColour);
        g.setFont(titleFont);
        g.drawText(titleText, juce::Rectangle<float>(left, 8.0f, textRight - left, 22.0f),
                   juce::Justification::centredLeft, true);
        if (left + titleWidth + 12.0f < textRight)
        {
            g.setColour(labelColour);
            g.setFont(juce::Font(12.0f));
            g.drawText(subtitle,
                       juce::Rectangle<float>(left + titleWidth + 12.0f, 8.0f,
                                              textRight - left - titleWidth - 12.0f, 22.0f),
                       juce::Justification::centredLeft, true);
        }
        legend();

        const Range levels = levelRange();
        const Range gains = gainRange();
        panelWithGrid(levelTopY, levelBottomY, levels, "dBFS");
        panelWithGrid(gainTopY, gainBottomY, gains, "dB");
        timeAxis();

        trace(levelTopY, levelBottomY, levels, inputColour,
              [](const LevelBin& bin) { return bin.in.rmsDb(); });
        trace(levelTopY, levelBottomY, levels, outputColour,
              [](const LevelBin& bin) { return bin.out.rmsDb(); });
        trace(gainTopY, gainBottomY, gains, gainColour,
              [](const LevelBin& bin)
              { return bin.gainDb().value_or(std::numeric_limits<double>::quiet_NaN()); });
    }

private:
    Range levelRange() const
    {
        double loudest = 0.0;
        for (const auto& bin : history.bins())
            loudest = std::max({loudest, bin.in.rmsDb(), bin.out.rmsDb()});
        return {levelFloorDb, std::min(roundedUp(loudest, 6.0), 48.0)};
    }

    Range gainRange() const
    {
        double low = 0.0;
        double high = 0.0;
        for (const auto& bin : history.bins())
            if (const auto gain = bin.gainDb(); gain && std::isfinite(*gain))
            {
                low = std::min(low, *gain);
                high = std::max(high, *gain);
            }
        low = std::max(roundedDown(low, 6.0), -96.0);
        high = std::min(roundedUp(high, 6.0), 96.0);
        if (high - low < 12.0)
            low = high - 12.0;
        return {low, high};
    }

    static float yFor(double dB, float top, float bottom, const Range& range)
    {
        const double clamped = std::clamp(dB, range.low, range.high);
        return static_cast<float>(bottom - (clamped - range.low) / (range.high - range.low) * (bottom - top));
    }

    float xFor(double frame) const
    {
        const double fraction = totalFrames > 0 ? frame / static_cast<double>(totalFrames) : 0.0;
        return static_cast<float>(left + fraction * (right - left));
    }

    void panelWithGrid(float top, float bottom, const Range& range, const char* unit)
    {
        g.setColour(panel);
        g.fillRect(juce::Rectangle<float>(left, top, right - left, bottom - top));
        g.setFont(juce::Font(12.0f));
        // Grid lines on 6 dB times a power of two, at most seven of them.
        double step = 6.0;
        while ((range.high - range.low) / step > 7.0)
            step *= 2.0;
        for (double dB = roundedUp(range.low, step); dB <= range.high + 1e-9; dB += step)
        {
            const float y = yFor(dB, top, bottom, range);
            g.setColour(dB == 0.0 ? grid.brighter(0.6f) : grid);
            g.drawHorizontalLine(static_cast<int>(y), left, right);
            g.setColour(labelColour);
            g.drawText(decibelLabel(dB), juce::Rectangle<float>(4.0f, y - 8.0f, left - 10.0f, 16.0f),
                       juce::Justification::centredRight, false);
        }
        g.setColour(labelColour);
        g.drawText(unit, juce::Rectangle<float>(4.0f, top - 18.0f, left - 10.0f, 14.0f),
                   juce::Justification::centredRight, false);
    }

    void timeAxis()
    {
        g.setFont(juce::Font(12.0f));
        g.setColour(labelColour);
        if (totalSeconds <= 0.0)
            return;
        double step = niceStep(totalSeconds, 10);
        if (totalSeconds >= 120.0)
        {
            // Minutes and seconds: steps a clock face divides well.
            for (const double seconds :
                 {10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0})
            {
                step = seconds;
                if (totalSeconds / seconds <= 10.0)
                    break;
            }
        }
        for (double t = 0.0; t <= totalSeconds + 1e-9; t += step)
        {
            const float x = xFor(t * sampleRate);
            g.setColour(grid);
            g.drawVerticalLine(static_cast<int>(x), levelTopY, levelBottomY);
            g.drawVerticalLine(static_cast<int>(x), gainTopY, gainBottomY);
            g.setColour(labelColour);
            g.drawText(timeLabel(t, totalSeconds),
                       juce::Rectangle<float>(x - 40.0f, gainBottomY + 4.0f, 80.0f, 14.0f),
                       juce::Justification::centred, false);
        }
        g.drawText("time", juce::Rectangle<float>(right - 80.0f, legendY, 80.0f, 16.0f),
                   juce::Justification::centredRight, false);
    }

    void legend()
    {
        g.setFont(juce::Font(13.0f));
        struct Entry
        {
            juce::Colour colour;
            const char* text;
        };
        const Entry entries[] = {{inputColour, "input level (RMS)"},
                                 {outputColour, "output level (RMS)"},
                                 {gainColour, "gain change (out vs in)"}};
        float x = left;
        for (const auto& entry : entries)
        {
            g.setColour(entry.colour);
            g.fillRect(juce::Rectangle<float>(x, legendY + 6.0f, 14.0f, 4.0f));
            g.setColour(labelColour);
            g.drawText(entry.text, juce::Rectangle<float>(x + 19.0f, legendY, 150.0f, 16.0f),
                       juce::Justification::centredLeft, false);
            x += 175.0f;
        }
    }

    // A bin without a value (NaN) breaks the line.
    template <typename Value>
    void trace(float top, float bottom, const Range& range, juce::Colour colour, Value value)
    {
        juce::Path path;
        bool drawing = false;
        double frame = 0.0;
        for (const auto& bin : history.bins())
        {
            const double centre = frame + static_cast<double>(bin.frames) / 2.0;
            frame += static_cast<double>(bin.frames);
            const double v = value(bin);
            if (std::isnan(v))
            {
                drawing = false;
                continue;
            }
            const juce::Point<float> point(xFor(centre), yFor(v, top, bottom, range));
            if (drawing)
                path.lineTo(point);
            else
                path.startNewSubPath(point);
            drawing = true;
        }
        g.saveState();
        g.reduceClipRegion(juce::Rectangle<float>(left, top, right - left, bottom - top).toNearestInt());
        g.setColour(colour);
        g.strokePath(path,
                     juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.restoreState();
    }

    juce::Graphics& g;
    const LevelHistory& history;
    const int sampleRate;
    std::uint64_t totalFrames = 0;
    double totalSeconds = 0.0;
};
} // namespace

void writePlot(const std::string& path, const LevelHistory& history, int sampleRate, const std::string& title,
               const std::string& subtitle)
{
    // Sets up the framework's fonts and singletons for the drawing and clears them afterwards.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::Image image(juce::Image::ARGB, plotWidth, plotHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        Painter(g, history, std::max(sampleRate, 1)).paint(title, subtitle);
    }

    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    juce::TemporaryFile temporary(target);
    {
        juce::FileOutputStream stream(temporary.getFile());
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream(image, stream))
            throw FileError("cannot write the plot '" + path +
                            "': " + stream.getStatus().getErrorMessage().toStdString());
        stream.flush();
        if (stream.getStatus().failed())
            throw FileError("cannot write the plot '" + path +
                            "': " + stream.getStatus().getErrorMessage().toStdString());
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        throw FileError("cannot write the plot '" + path + "'");
}
} // namespace dovrik::render
