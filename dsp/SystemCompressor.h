#pragma once
// The compressor block: a feed-forward, hard-knee compressor in single precision with a peak
// envelope, attack and gain smoothers and a make-up smoother; stereo (2) or mono (1) channels.

#include "Coefficients.h"
#include "Dsp.h"

#include <array>
#include <cstdint>

namespace dovrik_compressor
{

class System_compressor : public dsp
{
public:
    // The last four outputs of one smoothing stage, oldest first; only the newest is read.
    using Memory = std::array<float, 4>;

    // numChannels is 2 for the stereo form and 1 for the mono form (anything else counts as 2).
    System_compressor(std::int32_t rate, int numChannels) noexcept;

    // "system_compressor" for the stereo form, "compressor_mono" for the mono form.
    const char* groupName() const noexcept;

    int numInputs() const noexcept override;
    int numOutputs() const noexcept override;
    void describeControls(UI& ui) override;
    void init(std::int32_t rate) noexcept override;
    // Stores the rate, derives the rate constants, sets every control to its default and clears
    // the memories. The meters are left alone.
    void resetInstance(std::int32_t rate) noexcept override;

    // Audio thread. Reads the controls once, then works through the block in chunks of 32
    // samples and writes the meters at the end of every chunk. A count of 0 or less does nothing.
    // If the memories are no longer all finite at the end of the call (a NaN or infinite input
    // sample reached them), they are cleared as resetInstance does, so the next call starts
    // clean instead of staying poisoned for good.
    void compute(int count, const float* const* inputs, float* const* outputs) noexcept override;
    // The same with the detector level of each sample taken from key, channelCount runs of count
    // samples, as compute takes it from the inputs (a key's level that is not finite counts as
    // silence); the gain goes to the inputs. No key run may share a sample with an output run. A
    // null key is compute. Audio thread.
    void computeKeyed(int count, const float* const* inputs, const float* const* key,
                      float* const* outputs) noexcept;

    // This call's coefficients from the current controls (each read once, relaxed). Audio thread.
    const Coefficients& currentCoefficients() noexcept;

    // Controls (C) and meters (M) are plain floats so the registry can hold their addresses; every
    // access to them is a relaxed atomic (RelaxedFloat.h). C: written by any thread, read by compute.
    // M: written by compute at chunk ends, read by any thread. Memories and rate constants are
    // audio-thread only; resetInstance rewrites them, never while compute runs.
    std::int32_t sampleRate = 0;        // owner's thread, written before reinit; unclamped
    alignas(4) float outputGain = 0.0f; // C4, make-up gain in dB
    Memory makeupMemory{};
    std::int32_t rateClamped = 1;    // sampleRate limited to 1..192000
    float invRate = 1.0f;            // 1 / rateClamped
    alignas(4) float release = 0.0f; // C3, ms
    Memory envelopeMemory{};
    alignas(4) float attack = 0.0f; // C2, ms
    Memory attackMemory{};
    float twiceInvRate = 2.0f;          // 2 / rateClamped
    alignas(4) float threshold = 0.0f;  // C1, dB
    alignas(4) float levelMeter = 0.0f; // M0, detector level of the last sample in dB
    alignas(4) float ratio = 0.0f;      // C0
    alignas(4) float gainMeter = 0.0f;  // M1, static gain change of the last sample in dB
    Memory gainMemory{};

    const int channelCount;

private:
    bool memoriesFinite() const noexcept;
    void clearMemories() noexcept;

    CoefficientCache coefficientCache; // audio thread only
};

} // namespace dovrik_compressor
