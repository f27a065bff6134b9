#include "Summary.h"

#include "Mappings.h"

#include <cmath>
#include <cstdio>

namespace dovrik::render
{
std::string decibelFigure(double dB)
{
    if (std::isinf(dB))
        return dB < 0.0 ? "-inf" : "+inf";
    // Whatever rounds to zero reads as 0.0, without a sign.
    if (std::fabs(dB) < 0.05)
        return "0.0";
    std::string text = dB > 0.0 ? "+" : "";
    text += formatOneDecimal(dB);
    return text;
}

std::string summaryLine(const RenderFacts& facts, const Metering& metering)
{
    const double seconds =
        facts.sampleRate > 0 ? static_cast<double>(metering.frames()) / facts.sampleRate : 0.0;

    std::string line = facts.inputName + " -> " + facts.outputName + ": ";
    line += formatOneDecimal(seconds) + " s at " + std::to_string(facts.sampleRate) + " Hz";
    line += " | in peak " + decibelFigure(metering.input().peakDb()) + " dBFS, RMS " +
            decibelFigure(metering.input().rmsDb()) + " dBFS";
    line += " | out peak " + decibelFigure(metering.output().peakDb()) + " dBFS, RMS " +
            decibelFigure(metering.output().rmsDb()) + " dBFS";

    const auto low = metering.minGainDb();
    const auto high = metering.maxGainDb();
    if (low && high)
        line += " | gain change " + decibelFigure(*low) + " to " + decibelFigure(*high) +
                " dB (output vs input RMS, " + std::to_string(std::lround(gainWindowSeconds * 1000.0)) +
                " ms windows)";
    else
        line += " | gain change not measured (input below " + decibelFigure(gainFloorDb) + " dBFS)";

    if (metering.outputOvers() > 0)
        line += " | " + std::to_string(metering.outputOvers()) + " output samples over 0 dBFS";

    char speed[64];
    if (facts.elapsedSeconds > 0.0 && seconds > 0.0)
    {
        const double factor = seconds / facts.elapsedSeconds;
        std::snprintf(speed, sizeof speed, factor >= 10.0 ? "%.0fx real time" : "%.1fx real time", factor);
    }
    else
        std::snprintf(speed, sizeof speed, "speed not measured");
    line += " | ";
    line += speed;
    return line;
}
} // namespace dovrik::render
