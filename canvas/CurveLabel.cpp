// Formatting of the curve view's value labels.
#include "CurveLabel.h"

#include <array>
#include <charconv>

namespace custom_gui::cvs
{
std::string oneDecimal(double value, std::size_t maximumLength)
{
    std::array<char, 400> buffer{}; // room for the longest fixed-notation double
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    std::string text(buffer.data(), result.ptr);
    if (text.size() > maximumLength)
        text.resize(maximumLength);
    return text;
}

LabelText labelText(const std::string& title, double value, const std::string& unit)
{
    if (value == 0.0)
        value = 0.0; // -0.0 is written as 0.0; values that merely print as 0.0 keep their sign
    const std::string prefix = unit == "dB" && value > 0.0 ? "+" : "";

    LabelText text;
    text.valueText = prefix + oneDecimal(value) + unit;
    text.fullText = title + text.valueText;
    return text;
}
} // namespace custom_gui::cvs
