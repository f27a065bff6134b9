// Conversions between the host's normalised 0..1 parameter values and the compressor's native units
// (ratio, dB, ms), and the one-decimal number format of the display texts. Shared by the processor,
// the editor and the file renderer. The arithmetic order is fixed: these values reach the audio.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dovrik
{
float scale(float x, float x1, float x2, float y1, float y2);
double scale(double x, double x1, double x2, double y1, double y2);

float ratioFromNormalised(float x);
float normalisedFromRatio(float r);
float thresholdFromNormalised(float x);
float normalisedFromThreshold(float t);
float gainFromNormalised(float x);
float normalisedFromGain(float g);
float timeFromNormalised(float x);
float normalisedFromTime(float ms);

// n = integer part of |v| * 10 + 0.5, written with at least two digits and a point before the last;
// a leading "-" for negative v. Non-finite or huge values fall back to fixed notation.
std::string formatOneDecimal(double v);

// Display texts of the native values, as the host's parameter view shows them.
std::string ratioText(float ratio); // "4.0:1", "1:2.0"
std::string decibelText(float dB);  // "+5.0 dB", "0.0 dB", "-20.0 dB"
std::string timeText(float ms);     // "50.1 ms"
std::string bypassText(bool on);    // "On", "Off"

// What a user types: "4", "4:1", "1:2", "-12", "-12 dB", "30 ms", "On". Empty when it is no finite
// number (a colon form also when either side is not positive). Not limited to the parameter's range.
std::optional<float> parseRatio(std::string_view text);
std::optional<float> parseNumberWithUnit(std::string_view text, std::string_view unit);
std::optional<bool> parseSwitch(std::string_view text);
} // namespace dovrik
