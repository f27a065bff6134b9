// The texts of the curve view's value labels: a title, and the value with one decimal and its unit,
// with a "+" for positive decibels and never a minus sign on a zero.
#pragma once

#include <string>

namespace custom_gui::cvs
{
struct LabelText
{
    std::string valueText; // e.g. "+6.0dB", "4.0:1"
    std::string fullText;  // the title followed by valueText
};

LabelText labelText(const std::string& title, double value, const std::string& unit);
} // namespace custom_gui::cvs
