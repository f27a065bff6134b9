#pragma once
// The per-call coefficients of the compressor, formed once from the five control values and the
// rate constants before the first sample of a compute call.

#include <cstring>

namespace dovrik_compressor
{

struct ControlValues
{
    float ratio;      // input dB per output dB above the threshold
    float threshold;  // dB
    float attack;     // ms
    float release;    // ms
    float outputGain; // dB
};

struct Coefficients
{
    float makeupTarget;  // b, the make-up smoother's input per sample
    float releasePole;   // pR
    float attackPole;    // pA
    float gainPole;      // pK, half the attack time
    float slope;         // s = 1 / ratio - 1
    float threshold;     // t
    float releaseWeight; // 1 - pR
    float attackWeight;  // 1 - pA
    float gainWeight;    // 1 - pK
};

// Times shorter than one sample period (including zero and negative ones) count as one period.
Coefficients computeCoefficients(const ControlValues& controls, float invRate, float twiceInvRate) noexcept;

// The coefficients of the last call, formed again only when a control or a rate constant differs
// from that call's in its bit pattern: three exponentials, a power and four divisions would
// otherwise cost as much as some hundred samples of processing. The result is a function of exactly
// these seven values, so a reused set is the set computeCoefficients would give. Audio thread only.
class CoefficientCache
{
public:
    // Inline: the comparison is the whole of the usual call.
    const Coefficients& get(const ControlValues& controls, float invRate, float twiceInvRate) noexcept
    {
        const Key current{controls, invRate, twiceInvRate};
        if (!valid || std::memcmp(&current, &key, sizeof(Key)) != 0)
            refresh(current);
        return cached;
    }

private:
    struct Key
    {
        ControlValues controls;
        float invRate;
        float twiceInvRate;
    };
    static_assert(sizeof(ControlValues) == 5 * sizeof(float),
                  "the key must have no padding to compare its bytes");

    void refresh(const Key& current) noexcept;

    Key key{};
    Coefficients cached{};
    bool valid = false;
};

} // namespace dovrik_compressor
