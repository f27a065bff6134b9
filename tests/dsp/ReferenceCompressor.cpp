#include "ReferenceCompressor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace dovrik_test
{

namespace
{

float bits(std::uint32_t b)
{
    return std::bit_cast<float>(b);
}

void push(ReferenceCompressor::Memory& memory, float newest)
{
    memory[0] = memory[1];
    memory[1] = memory[2];
    memory[2] = memory[3];
    memory[3] = newest;
}

bool finite(const ReferenceCompressor::Memory& memory)
{
    return std::isfinite(memory[0]) && std::isfinite(memory[1]) && std::isfinite(memory[2]) &&
           std::isfinite(memory[3]);
}

} // namespace

ReferenceCompressor::ReferenceCompressor(int channelCount, std::int32_t rate) : channels(channelCount)
{
    restart(rate);
}

void ReferenceCompressor::restart(std::int32_t rate)
{
    std::int32_t clamped = rate;
    if (clamped < 1)
        clamped = 1;
    if (clamped > 192000)
        clamped = 192000;
    invRate = 1.0f / static_cast<float>(clamped);
    twiceInvRate = 2.0f / static_cast<float>(clamped);
    envelope = {};
    attackSmoothed = {};
    gainSmoothed = {};
    makeup = {};
}

void ReferenceCompressor::process(int count, const std::vector<std::vector<float>>& in,
                                  std::vector<std::vector<float>>& out,
                                  const std::vector<std::vector<float>>* key)
{
    if (count <= 0)
        return;

    const float b = powf(10.0f, outputGain * bits(0x3D4CCCCD)) * bits(0x3A83126F);
    float r = release * bits(0x3A83126F);
    if (invRate > r)
        r = invRate;
    const float pR = expf(0.0f - invRate / r);
    float a = attack * bits(0x3A83126F);
    if (invRate > a)
        a = invRate;
    const float pA = expf(0.0f - invRate / a);
    const float pK = expf(0.0f - twiceInvRate / a);
    const float s = 1.0f / ratio - 1.0f;
    const float t = threshold;
    const float wR = 1.0f - pR;
    const float wA = 1.0f - pA;
    const float wK = 1.0f - pK;

    for (int n = 0; n < count; ++n)
    {
        const auto i = static_cast<std::size_t>(n);
        const auto& detected = key != nullptr ? *key : in;
        float L =
            channels == 2 ? std::fabs(detected[0][i]) + std::fabs(detected[1][i]) : std::fabs(detected[0][i]);
        if (key != nullptr && !std::isfinite(L))
            L = 0.0f;

        const float E0 = envelope[3];
        const float m = L > E0 ? L : E0;
        const float E = m * pR + L * wR;
        push(envelope, E);

        const float S = wA * E + pA * attackSmoothed[3];
        push(attackSmoothed, S);

        const float I = static_cast<float>(std::bit_cast<std::int32_t>(S));
        const float D = (I * bits(0x33B17218) - bits(0x42AFFADD)) * bits(0x410AF967);

        float d = D - t;
        if (!(d > 0.0f))
            d = 0.0f;
        const float g = d * s;

        const float K = wK * g + pK * gainSmoothed[3];
        push(gainSmoothed, K);

        const float M = makeup[3] * bits(0x3F7FBE77) + b;
        push(makeup, M);

        float P = K * bits(0x3E2A152D);
        if (bits(0xC2FC0000) > P)
            P = bits(0xC2FC0000);
        float Q = (P + bits(0x42FDE2A9)) * bits(0x4B000000);
        // The block's choice beyond the finite range: the largest finite pattern, also for NaN.
        if (!(Q <= 2139094912.0f))
            Q = 2139094912.0f;
        const float G = std::bit_cast<float>(static_cast<std::int32_t>(Q));

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto c = static_cast<std::size_t>(ch);
            const float x = in[c][i];
            float y = (x * M) * G;
            // An overflowed product is held at the largest finite float of its sign.
            if (std::isinf(y))
                y = std::copysign(std::numeric_limits<float>::max(), y);
            out[c][i] = y;
        }

        levelMeter = D;
        gainMeter = g;
    }

    if (!(finite(envelope) && finite(attackSmoothed) && finite(gainSmoothed) && finite(makeup)))
    {
        envelope = {};
        attackSmoothed = {};
        gainSmoothed = {};
        makeup = {};
    }
}

} // namespace dovrik_test
