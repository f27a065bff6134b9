#include "Summary.h"

#include "Mappings.h"

#include <cmath>
#include <cstdio>

namespace dovrik::render
{
namespace
{
std::string loudnessText(const LoudnessFigures& figures)
{
    std::string text = ", ";
    text += figures.integratedLufs ? formatOneDecimal(*figures.integratedLufs) + " LUFS" : "no LUFS";
    if (figures.rangeLu)
        text += ", LRA " + formatOneDecimal(*figures.rangeLu) + " LU";
    if (figures.truePeakDbtp)
        text += ", true peak " + decibelFigure(*figures.truePeakDbtp) + " dBTP";
    return text;
}

std::string jsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string jsonNumber(const std::optional<double>& value)
{
    return value ? jsonNumber(*value) : "null";
}

std::string jsonLevels(const LevelStats& stats, const std::optional<LoudnessFigures>& loudness)
{
    std::string text =
        "{\"peakDbfs\":" + jsonNumber(stats.peakDb()) + ",\"rmsDbfs\":" + jsonNumber(stats.rmsDb());
    if (loudness)
        text += ",\"integratedLufs\":" + jsonNumber(loudness->integratedLufs) +
                ",\"loudnessRangeLu\":" + jsonNumber(loudness->rangeLu);
    if (loudness && loudness->truePeakDbtp)
        text += ",\"truePeakDbtp\":" + jsonNumber(*loudness->truePeakDbtp);
    return text + "}";
}

double secondsOf(const RenderFacts& facts, const Metering& metering)
{
    return facts.sampleRate > 0 ? static_cast<double>(metering.frames()) / facts.sampleRate : 0.0;
}
} // namespace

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
    const double seconds = secondsOf(facts, metering);

    std::string line = facts.inputName + " -> " + facts.outputName + ": ";
    line += formatOneDecimal(seconds) + " s at " + std::to_string(facts.sampleRate) + " Hz";
    if (facts.outputRate > 0 && facts.outputRate != facts.sampleRate)
        line += ", resampled to " + std::to_string(facts.outputRate) + " Hz";
    line += " | in peak " + decibelFigure(metering.input().peakDb()) + " dBFS, RMS " +
            decibelFigure(metering.input().rmsDb()) + " dBFS";
    if (facts.inputLoudness)
        line += loudnessText(*facts.inputLoudness);
    line += " | out peak " + decibelFigure(metering.output().peakDb()) + " dBFS, RMS " +
            decibelFigure(metering.output().rmsDb()) + " dBFS";
    if (facts.outputLoudness)
        line += loudnessText(*facts.outputLoudness);

    const auto low = metering.minGainDb();
    const auto high = metering.maxGainDb();
    if (low && high)
        line += " | gain change " + decibelFigure(*low) + " to " + decibelFigure(*high) +
                " dB (output vs input RMS, " + std::to_string(std::lround(gainWindowSeconds * 1000.0)) +
                " ms windows)";
    else
        line += " | gain change not measured (input below " + decibelFigure(gainFloorDb) + " dBFS)";

    if (metering.outputOvers() > 0)
        line += " | " + std::to_string(metering.outputOvers()) + " output samples over 0 dBFS" +
                (facts.floatOutput ? " (kept: float output)" : "");
    if (facts.clippedSamples > 0)
        line += " | " + std::to_string(facts.clippedSamples) + " samples clipped";
    if (facts.announcedFrames > static_cast<std::int64_t>(metering.frames()))
        line += " | IN cut short: " + std::to_string(metering.frames()) + " of " +
                std::to_string(facts.announcedFrames) + " frames";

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

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        }
        else
            out += c;
    }
    return out + "\"";
}

std::string summaryJson(const RenderFacts& facts, const Metering& metering, const RenderContext& context)
{
    const double seconds = secondsOf(facts, metering);
    std::string json = "{";
    json += "\"input\":" + jsonString(facts.inputName);
    json += ",\"output\":" + jsonString(facts.outputName);
    json += ",\"plugin\":{\"name\":" + jsonString(context.pluginName) + ",\"path\":" +
            (context.pluginPath.empty() ? std::string("null") : jsonString(context.pluginPath)) + "}";
    // Only with a key: a render without one reports what it always has.
    if (context.key)
        json += ",\"key\":{\"path\":" + jsonString(context.key->path) +
                ",\"channels\":" + std::to_string(context.key->channels) + ",\"frames\":" +
                (context.key->frames >= 0 ? std::to_string(context.key->frames) : std::string("null")) +
                ",\"framesUsed\":" + std::to_string(context.key->framesUsed) +
                ",\"paddedFrames\":" + std::to_string(context.key->paddedFrames) +
                ",\"cut\":" + (context.key->cut ? "true" : "false") + "}";
    json += ",\"settings\":[";
    for (std::size_t i = 0; i < context.settings.size(); ++i)
    {
        if (i > 0)
            json += ',';
        json += jsonString(context.settings[i]);
    }
    json += "]";
    json += ",\"inputFormat\":" + jsonString(context.inputFormat);
    json += ",\"outputFormat\":" + jsonString(context.outputFormat);
    json += ",\"sampleRate\":" + std::to_string(facts.sampleRate);
    json +=
        ",\"outputSampleRate\":" + std::to_string(facts.outputRate > 0 ? facts.outputRate : facts.sampleRate);
    json += ",\"frames\":" + std::to_string(metering.frames());
    json += ",\"seconds\":" + jsonNumber(seconds);
    json += ",\"in\":" + jsonLevels(metering.input(), facts.inputLoudness);
    json += ",\"out\":" + jsonLevels(metering.output(), facts.outputLoudness);
    json += ",\"gainChangeDb\":";
    if (metering.minGainDb() && metering.maxGainDb())
        json += "{\"min\":" + jsonNumber(*metering.minGainDb()) +
                ",\"max\":" + jsonNumber(*metering.maxGainDb()) + "}";
    else
        json += "null";
    json += ",\"outputSamplesOver0Dbfs\":" + std::to_string(metering.outputOvers());
    json += ",\"clippedSamples\":" + std::to_string(facts.clippedSamples);
    json += ",\"input_nonfinite\":" + std::to_string(facts.nonfiniteSamples);
    json +=
        ",\"input_nonfinite_first_frame\":" +
        (facts.firstNonfiniteFrame >= 0 ? std::to_string(facts.firstNonfiniteFrame) : std::string("null"));
    json += ",\"truncated\":";
    if (facts.announcedFrames > static_cast<std::int64_t>(metering.frames()))
        json += "{\"framesRead\":" + std::to_string(metering.frames()) +
                ",\"framesAnnounced\":" + std::to_string(facts.announcedFrames) + "}";
    else
        json += "null";
    json += ",\"blockSize\":" + std::to_string(context.blockSize);
    json += ",\"prerollFrames\":" + std::to_string(context.prerollFrames);
    json += ",\"latencyFrames\":" + std::to_string(context.latencyFrames);
    json += ",\"dithered\":" + std::string(context.dithered ? "true" : "false");
    json += ",\"plot\":" + (context.plotPath.empty() ? std::string("null") : jsonString(context.plotPath));
    json += ",\"elapsedSeconds\":" + jsonNumber(facts.elapsedSeconds);
    json += ",\"realTimeFactor\":" +
            (facts.elapsedSeconds > 0.0 ? jsonNumber(seconds / facts.elapsedSeconds) : std::string("null"));
    return json + "}";
}
} // namespace dovrik::render
