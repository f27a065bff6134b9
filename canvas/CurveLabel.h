// The texts of the curve view's value labels: a title, and the value with one decimal and its unit,
// with a "+" for positive decibels and never a minus sign on a zero.
#pragma once

#include <cstddef>
#include <string>

namespace custom_gui::cvs
{
struct LabelText
{
    std::string valueText; // e.g. "+6.0dB", "4.0:1"
    std::string fullText;  // the title followed by valueText
};

// value with one decimal, as printf's "%.1f" writes it in the C locale whatever locale the process
// has, cut to maximumLength characters.
std::string oneDecimal(double value, std::size_t maximumLength = 30);

LabelText labelText(const std::string& title, double value, const std::string& unit);
} // namespace custom_gui::cvs
