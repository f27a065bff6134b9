#include "SystemCompressor.h"

#include "Constants.h"
#include "DbApproximation.h"
#include "RelaxedFloat.h"
#include "UI.h"

#include <algorithm>
#include <cmath>

namespace dovrik_compressor
{

namespace
{

constexpr int chunkSize = constants::chunkSize;
constexpr int memorySize = 4;

// One stage's outputs for a chunk, preceded by the stage's memory: element memorySize + i is
// sample i, so element memorySize + i - 1 is always its predecessor.
using StageBuffer = std::array<float, memorySize + chunkSize>;

using Memory = std::array<float, memorySize>;

void loadMemory(StageBuffer& stage, const Memory& memory) noexcept
{
    std::copy(memory.begin(), memory.end(), stage.begin());
}

// The four newest values, in sample order; for a chunk shorter than four samples the older ones
// come from the previous memory.
void storeMemory(Memory& memory, const StageBuffer& stage, int n) noexcept
{
    std::copy(stage.begin() + n, stage.begin() + n + memorySize, memory.begin());
}

bool allFinite(const Memory& memory) noexcept
{
    return std::all_of(memory.begin(), memory.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

System_compressor::System_compressor(std::int32_t rate, int numChannels) noexcept
    : channelCount(numChannels == 1 ? 1 : 2)
{
    resetInstance(rate);
}

const char* System_compressor::groupName() const noexcept
{
    return channelCount == 2 ? "system_compressor" : "compressor_mono";
}

int System_compressor::numInputs() const noexcept
{
    return channelCount;
}

int System_compressor::numOutputs() const noexcept
{
    return channelCount;
}

void System_compressor::describeControls(UI& ui)
{
    ui.openGroup3(groupName());

    ui.annotate(&ratio, "0", "");
    ui.annotate(&ratio, "style", "slider");
    ui.annotate(&ratio, "tooltip",
                "A compression Ratio of N means that for each N dB increase in input signal level above "
                "Threshold, the output level goes up 1 dB");
    ui.addSlider2("Ratio", &ratio, 2.0f, 1.0f, 20.0f, 0.1f);

    ui.annotate(&threshold, "1", "");
    ui.annotate(&threshold, "style", "slider");
    ui.annotate(&threshold, "tooltip",
                "When the signal level exceeds the Threshold (in dB), its level is compressed according to "
                "the Ratio");
    ui.annotate(&threshold, "unit", "dB");
    ui.addSlider2("Threshold", &threshold, -20.0f, -20.0f, 20.0f, 0.1f);

    ui.annotate(&attack, "2", "");
    ui.annotate(&attack, "style", "slider");
    ui.annotate(&attack, "tooltip",
                "Time constant in ms (1/e smoothing time) for the compression gain to approach "
                "(exponentially) a new lower target level (the compression `kicking in')");
    ui.annotate(&attack, "unit", "ms");
    ui.addSlider2("Attack", &attack, constants::defaultAttack, 0.0f, 500.0f, 0.1f);

    ui.annotate(&release, "3", "");
    ui.annotate(&release, "style", "slider");
    ui.annotate(&release, "tooltip",
                "Time constant in ms (1/e smoothing time) for the compression gain to approach "
                "(exponentially) a new higher target level (the compression 'releasing')");
    ui.annotate(&release, "unit", "ms");
    ui.addSlider2("Release", &release, constants::defaultRelease, 0.0f, 1000.0f, 0.1f);

    ui.annotate(&outputGain, "5", "");
    ui.annotate(&outputGain, "tooltip",
                "The compressed-signal output level is increased by this amount (in dB) to make up for the "
                "level lost due to compression");
    ui.annotate(&outputGain, "unit", "dB");
    ui.addSlider2("Output Gain", &outputGain, 0.0f, -40.0f, 40.0f, 0.1f);

    ui.annotate(&levelMeter, "0", "");
    ui.annotate(&levelMeter, "7", "");
    ui.addMeter1("Gakk", &levelMeter, -50.0f, 10.0f);

    ui.annotate(&gainMeter, "1", "");
    ui.annotate(&gainMeter, "7", "");
    ui.addMeter1("Gakk", &gainMeter, -50.0f, 10.0f);

    ui.closeGroup();
}

void System_compressor::init(std::int32_t rate) noexcept
{
    this->resetInstance(rate);
}

void System_compressor::resetInstance(std::int32_t rate) noexcept
{
    sampleRate = rate;
    storeRelaxed(outputGain, constants::defaultOutputGain);
    rateClamped = std::clamp(rate, constants::minRate, constants::maxRate);
    invRate = 1.0f / static_cast<float>(rateClamped);
    storeRelaxed(release, constants::defaultRelease);
    storeRelaxed(attack, constants::defaultAttack);
    twiceInvRate = 2.0f / static_cast<float>(rateClamped);
    storeRelaxed(threshold, constants::defaultThreshold);
    storeRelaxed(ratio, constants::defaultRatio);
    clearMemories();
}

Coefficients System_compressor::currentCoefficients() noexcept
{
    const ControlValues controls{loadRelaxed(ratio), loadRelaxed(threshold), loadRelaxed(attack),
                                 loadRelaxed(release), loadRelaxed(outputGain)};
    return computeCoefficients(controls, invRate, twiceInvRate);
}

void System_compressor::compute(int count, const float* const* inputs,
                                             float* const* outputs) noexcept
{
    if (count <= 0)
        return;

    const Coefficients c = currentCoefficients();
    for (int offset = 0; offset < count; offset += chunkSize)
    {
        const int n = std::min(chunkSize, count - offset);
        if (channelCount == 2)
            processChunk<2>(c, offset, n, inputs, outputs);
        else
            processChunk<1>(c, offset, n, inputs, outputs);
    }

    if (!memoriesFinite())
        clearMemories();
}

// Runs each stage over the whole chunk before the next one. Every input of the chunk is read by
// the level stage before any output is written, and the output stage reads x[i] before it
// writes y[i], so an output buffer may be its own channel's input buffer.
template <int NumChannels>
void System_compressor::processChunk(const Coefficients& c, int offset, int n,
                                                  const float* const* inputs, float* const* outputs) noexcept
{
    std::array<float, chunkSize> level;
    if constexpr (NumChannels == 2)
    {
        const float* x0 = inputs[0] + offset;
        const float* x1 = inputs[1] + offset;
        for (int i = 0; i < n; ++i)
            level[i] = std::abs(x0[i]) + std::abs(x1[i]);
    }
    else
    {
        const float* x = inputs[0] + offset;
        for (int i = 0; i < n; ++i)
            level[i] = std::abs(x[i]);
    }

    // Peak envelope: a rising level is taken at once, a falling one decays with the release pole.
    StageBuffer envelope{};
    loadMemory(envelope, envelopeMemory);
    for (int i = 0; i < n; ++i)
    {
        const float l = level[i];
        const float previous = envelope[memorySize + i - 1];
        const float m = l > previous ? l : previous;
        envelope[memorySize + i] = m * c.releasePole + l * c.releaseWeight;
    }
    storeMemory(envelopeMemory, envelope, n);

    StageBuffer smoothed{};
    loadMemory(smoothed, attackMemory);
    for (int i = 0; i < n; ++i)
        smoothed[memorySize + i] =
            c.attackWeight * envelope[memorySize + i] + c.attackPole * smoothed[memorySize + i - 1];
    storeMemory(attackMemory, smoothed, n);

    std::array<float, chunkSize> levelDb;
    for (int i = 0; i < n; ++i)
        levelDb[i] = levelToDb(smoothed[memorySize + i]);

    // Hard knee: no change below the threshold, slope s per dB above it.
    std::array<float, chunkSize> gainChange;
    for (int i = 0; i < n; ++i)
    {
        float d = levelDb[i] - c.threshold;
        d = d > 0.0f ? d : 0.0f;
        gainChange[i] = d * c.slope;
    }

    StageBuffer gainSmoothed{};
    loadMemory(gainSmoothed, gainMemory);
    for (int i = 0; i < n; ++i)
        gainSmoothed[memorySize + i] =
            c.gainWeight * gainChange[i] + c.gainPole * gainSmoothed[memorySize + i - 1];
    storeMemory(gainMemory, gainSmoothed, n);

    StageBuffer makeup{};
    loadMemory(makeup, makeupMemory);
    for (int i = 0; i < n; ++i)
        makeup[memorySize + i] = makeup[memorySize + i - 1] * constants::makeupPole + c.makeupTarget;
    storeMemory(makeupMemory, makeup, n);

    std::array<float, chunkSize> gain;
    for (int i = 0; i < n; ++i)
        gain[i] = dbToGain(gainSmoothed[memorySize + i]);

    for (int ch = 0; ch < NumChannels; ++ch)
    {
        const float* x = inputs[ch] + offset;
        float* y = outputs[ch] + offset;
        for (int i = 0; i < n; ++i)
            y[i] = (x[i] * makeup[memorySize + i]) * gain[i];
    }

    storeRelaxed(levelMeter, levelDb[n - 1]);
    storeRelaxed(gainMeter, gainChange[n - 1]);
}

bool System_compressor::memoriesFinite() const noexcept
{
    return allFinite(envelopeMemory) && allFinite(attackMemory) && allFinite(gainMemory) &&
           allFinite(makeupMemory);
}

void System_compressor::clearMemories() noexcept
{
    makeupMemory.fill(0.0f);
    envelopeMemory.fill(0.0f);
    attackMemory.fill(0.0f);
    gainMemory.fill(0.0f);
}

} // namespace dovrik_compressor
