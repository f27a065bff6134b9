// The curve view's transfer model: how threshold, ratio and make-up gain follow from the six height
// fractions, and how moving one handle re-derives the others within the model's clamps. The mixed 32-
// and 64-bit arithmetic is deliberate; what the view writes back depends on it bit for bit.
#include "Comp.h"

#include "Mappings.h"
#include "ParameterTable.h"

#include <cmath>

namespace custom_gui::cvs
{
namespace
{
constexpr double minimumRatio = dovrik::nativeRangeOf(dovrik::ratioIndex).low;
constexpr double maximumRatio = dovrik::nativeRangeOf(dovrik::ratioIndex).high;
constexpr float lowestMakeup = dovrik::nativeRangeOf(dovrik::makeupGainIndex).lowFloat();
constexpr float highestMakeup = dovrik::nativeRangeOf(dovrik::makeupGainIndex).highFloat();

// The decibel value of a fraction on the plain scale: 0 is +40 dB, 1 is -40 dB.
float fractionToDb(double f)
{
    return dovrik::scale(static_cast<float>(f), 0.0f, 1.0f, 40.0f, -40.0f);
}
} // namespace

float Comp::thresholdDb() const
{
    const auto top = static_cast<float>(inTop);
    const auto threshold = static_cast<float>(inThreshold);
    return 40.0f - 80.0f * (threshold - top) / (1.0f - top);
}

float Comp::makeupGainDb() const
{
    return fractionToDb(makeupTop) - fractionToDb(outTop);
}

double Comp::currentRatio() const
{
    const double a = inThreshold - inTop;
    const double b = outThreshold - outTop;
    if (a == 0.0 && b == 0.0)
        return 1.0;
    if (b == 0.0)
        return maximumRatio;
    if (std::abs(a - b) < 0.00001)
        return 1.0;
    const double r = a / b;
    if (r < minimumRatio)
        return minimumRatio;
    if (r > maximumRatio)
        return maximumRatio;
    return r;
}

void Comp::setInThreshold(float x)
{
    const double oldThreshold = inThreshold;
    const double oldTop = inTop;
    const double topPerThreshold = static_cast<float>(oldTop) / static_cast<float>(oldThreshold);
    const double ratioTopPerSpan = outTop / (oldThreshold - oldTop);

    inThreshold = x;
    if (!(x > 0.0f))
        inThreshold = 0.00001;
    if (inThreshold > 0.9999)
        inThreshold = 0.9999;
    outThreshold = inThreshold;

    if (!(oldTop > 0.0))
    {
        // Ratio 1 or more: the ratio handle moves with the threshold, so the ratio stays.
        setOutTop(static_cast<float>(inThreshold * ratioTopPerSpan));
    }
    else
    {
        inTop = static_cast<float>(inThreshold) * static_cast<float>(topPerThreshold);
        setMakeupTop(static_cast<float>(makeupTop));
    }
}

void Comp::setOutTop(float x)
{
    const double makeupShift = makeupTop - outTop;
    outTop = x;

    if (x < 0.0f)
    {
        // A ratio below 1: column 1 keeps its full span above the threshold and the input scale's top
        // moves down into column 0 instead.
        const float t = processor->getControl(dovrik::thresholdIndex) - 40.0f;
        const double f = dovrik::scale(t, 0.0f, -80.0f, 0.0f, 1.0f);
        double r = dovrik::scale(x, 0.0f, -1.0f, 1.0f, 0.0f);
        if (r < 0.001)
            r = 0.001;
        outTop = 0.0;
        inTop = (r - 1.0) * f / (r * f - r - f);
        if (inTop > 0.999)
            inTop = 0.999;
        inThreshold = dovrik::scale(t, 0.0f, -80.0f, static_cast<float>(inTop), 1.0f);
        outThreshold = inThreshold;
    }
    else
    {
        inTop = 0.0;
    }

    // Column 1's span above its threshold never drops below 0.0001 of the height.
    if (outTop > inThreshold - 0.0001)
        outTop = inThreshold - 0.0001;
    setMakeupTop(static_cast<float>(makeupShift + outTop));
}

void Comp::setMakeupTop(float x)
{
    const double o = outTop;
    makeupTop = x;
    const float a = fractionToDb(o);
    if (fractionToDb(makeupTop) - a < lowestMakeup)
        makeupTop = o + 1.0;
    if (fractionToDb(makeupTop) - a > highestMakeup)
        makeupTop = o - 1.0;
    makeupThreshold = outThreshold - o + makeupTop;
}
} // namespace custom_gui::cvs
