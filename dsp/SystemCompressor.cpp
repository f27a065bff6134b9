/*
 * Runs the compressor block around the sample loops declared in ComputePipeline.h. A reset stores
 * default controls and the rate constants and zeroes the smoother memories. Each compute call with
 * samples to process then turns the current controls into coefficients, hands references to the
 * memories and meters to the stereo or mono loop, and checks the memories afterwards. The memories
 * carry the smoothing from one call to the next, so consecutive blocks of a stream must come in
 * order, with no reset running at the same time.
 */
#include "SystemCompressor.h"

#include "ComputePipeline.h"
#include "Constants.h"
#include "RelaxedFloat.h"
#include "UI.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace dovrik_compressor
{

namespace
{

// Lanes of a memory whose exponent bits are all set: an infinity or a NaN.
__m128i nonFiniteLanes(const System_compressor::Memory& memory) noexcept
{
    // Integer compares, so NaN lanes match by their bits: negative infinity, 0xFF800000, masks to
    // 0x7F800000 and is flagged, while 1.0f, 0x3F800000, is not.
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    // The unaligned load is needed because Memory guarantees only the alignment of a float.
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory.data()));
    return _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
}

} // namespace

System_compressor::System_compressor(std::int32_t rate, int numChannels) noexcept
    : channelCount(numChannels == 1 ? 1 : 2)
{
    // A virtual call in a constructor runs this class's own version, so an override in a derived
    // class would not be reached here.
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

// With MyUI the order of the add calls is the index, so moving one renumbers the registry: Ratio
// is 0 and Output Gain is 4, whatever its "5" annotation says. MyUI ignores the initial values
// given here; the working defaults come from resetInstance.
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
    // MyUI writes the range's midpoint into the meter, here (-50 + 10) / 2 = -20.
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
    // Control settings do not survive a reset; a caller that wants to keep them must store them
    // again afterwards.
    storeRelaxed(outputGain, constants::defaultOutputGain);
    // Clamping comes before both divisions: a rate of 0 becomes 1, so neither quotient can be
    // infinite.
    rateClamped = std::clamp(rate, constants::minRate, constants::maxRate);
    invRate = 1.0f / static_cast<float>(rateClamped);
    storeRelaxed(release, constants::defaultRelease);
    storeRelaxed(attack, constants::defaultAttack);
    twiceInvRate = 2.0f / static_cast<float>(rateClamped);
    storeRelaxed(threshold, constants::defaultThreshold);
    storeRelaxed(ratio, constants::defaultRatio);
    clearMemories();
}

const Coefficients& System_compressor::currentCoefficients() noexcept
{
    // The loads are independent, so a call may pair a new ratio with an old threshold if another
    // thread is changing both.
    const ControlValues controls{loadRelaxed(ratio), loadRelaxed(threshold), loadRelaxed(attack),
                                 loadRelaxed(release), loadRelaxed(outputGain)};
    return coefficientCache.get(controls, invRate, twiceInvRate);
}

void System_compressor::compute(int count, const float* const* inputs, float* const* outputs) noexcept
{
    if (count <= 0)
        return;

    const Coefficients& c = currentCoefficients();
    // These are references to the members, so the loop updates them in place and the check below
    // sees its results.
    const PipelineState state{envelopeMemory, attackMemory, gainMemory, makeupMemory, levelMeter, gainMeter};
    if (channelCount == 2)
        computeStereo(state, c, count, inputs, outputs);
    else
        computeMono(state, c, count, inputs, outputs);

    if (!memoriesFinite())
        clearMemories();
}

void System_compressor::computeKeyed(int count, const float* const* inputs, const float* const* key,
                                     float* const* outputs) noexcept
{
    // Tested before the count, since compute makes its own count check. Only the outer pointer is
    // tested, not the pointers to the runs.
    if (key == nullptr)
    {
        compute(count, inputs, outputs);
        return;
    }
    if (count <= 0)
        return;

    const Coefficients& c = currentCoefficients();
    const PipelineState state{envelopeMemory, attackMemory, gainMemory, makeupMemory, levelMeter, gainMeter};
    if (channelCount == 2)
        computeStereoKeyed(state, c, count, inputs, key, outputs);
    else
        computeMonoKeyed(state, c, count, inputs, key, outputs);

    // Finite key levels can still overflow the envelope to an infinity.
    if (!memoriesFinite())
        clearMemories();
}

bool System_compressor::memoriesFinite() const noexcept
{
    // One packed test of all sixteen values instead of sixteen scalar ones.
    const __m128i any =
        _mm_or_si128(_mm_or_si128(nonFiniteLanes(envelopeMemory), nonFiniteLanes(attackMemory)),
                     _mm_or_si128(nonFiniteLanes(gainMemory), nonFiniteLanes(makeupMemory)));
    // A flagged lane sets four mask bits, for example 0x00F0 for lane 1, so zero means no lane of
    // any memory was flagged. Older outputs count as well as the newest.
    return _mm_movemask_epi8(any) == 0;
}

// All four stages are zeroed together, even when only one went bad, so none continues from state
// built on the discarded values.
void System_compressor::clearMemories() noexcept
{
    makeupMemory.fill(0.0f);
    envelopeMemory.fill(0.0f);
    attackMemory.fill(0.0f);
    gainMemory.fill(0.0f);
}

} // namespace dovrik_compressor
