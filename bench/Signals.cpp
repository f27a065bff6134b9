#include "Signals.h"

#include <cmath>
#include <numbers>
#include <random>

namespace dovrik_bench
{

const StereoSignal& loudSignal()
{
    static const StereoSignal signal = []
    {
        StereoSignal s{std::vector<float>(signalFrames), std::vector<float>(signalFrames)};
        std::mt19937 random(20240601);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        for (int i = 0; i < signalFrames; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * 440.0 * i / sampleRate;
            const auto index = static_cast<std::size_t>(i);
            s.left[index] = 0.5f * static_cast<float>(std::sin(phase)) + noise(random);
            s.right[index] = 0.5f * static_cast<float>(std::sin(phase + 0.3)) + noise(random);
        }
        return s;
    }();
    return signal;
}

const StereoSignal& silentSignal()
{
    static const StereoSignal signal{std::vector<float>(signalFrames), std::vector<float>(signalFrames)};
    return signal;
}

} // namespace dovrik_bench
