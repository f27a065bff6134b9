#include "CompressorWrapper.h"

#include "RelaxedFloat.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dovrik_compressor
{

namespace
{

constexpr int controlCount = 5;

} // namespace

std::int32_t truncateRate(float rate) noexcept
{
    // Both bounds are exact floats: -2^31 and 2^31.
    constexpr float lowest = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    constexpr float beyondHighest = -lowest;
    if (std::isnan(rate))
        return 0;
    if (rate < lowest)
        return std::numeric_limits<std::int32_t>::min();
    if (rate >= beyondHighest)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rate);
}

Compressor_wrapper::Compressor_wrapper(float rate, int numChannels)
    : System_compressor(truncateRate(rate), numChannels)
{
    ui.controls.reserve(controlCount);
    ui.meters.reserve(2);
    describeControls(ui);
}

Compressor_wrapper::~Compressor_wrapper() = default;

bool Compressor_wrapper::setControl(int index, float value)
{
    float& control = *ui.controls.at(static_cast<std::size_t>(index));
    if (std::abs(loadRelaxed(control) - value) > 0.0001f)
    {
        storeRelaxed(control, value);
        return true;
    }
    return false;
}

void Compressor_wrapper::setControlDirect(int index, float value)
{
    storeRelaxed(*ui.controls.at(static_cast<std::size_t>(index)), value);
}

float Compressor_wrapper::getControl(int index) const
{
    return loadRelaxed(*ui.controls.at(static_cast<std::size_t>(index)));
}

float Compressor_wrapper::getMeter(int index) const
{
    return loadRelaxed(*ui.meters.at(static_cast<std::size_t>(index)));
}

void Compressor_wrapper::reinit()
{
    std::array<float, controlCount> kept{};
    for (int i = 0; i < controlCount; ++i)
        kept[static_cast<std::size_t>(i)] = getControl(i);
    init(sampleRate);
    for (int i = 0; i < controlCount; ++i)
        setControlDirect(i, kept[static_cast<std::size_t>(i)]);
}

} // namespace dovrik_compressor
