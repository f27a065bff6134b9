// The curve view's geometry: the three column boxes on the common decibel scale, worked out from the
// view's size and height fractions at every use.
#pragma once

#include <array>
#include <cstdint>

namespace custom_gui::cvs
{
// A column's corners and the rows of its top and threshold handles, in pixels of the view.
struct ColumnBox
{
    std::int32_t x1, y1, x2, y2;
    std::int32_t topY, thresholdY;
};

struct CurveLayout
{
    int W, H; // the view's size, at least 10 by 10
    int q, h; // a column's width, and half of it (the gap between columns)
    std::array<ColumnBox, 3> columns;
};

// The row of height fraction f in a view of height H: f * (H - 1) in 32-bit float, truncated. Fractions
// outside 0..1 give rows outside the columns.
inline std::int32_t rows(double f, int H)
{
    return static_cast<std::int32_t>(static_cast<float>(f) * static_cast<float>(H - 1));
}
} // namespace custom_gui::cvs
