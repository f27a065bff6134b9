#pragma once
// The object the audio processor owns: the compressor block together with its parameter
// registry, through which controls are set and read by index and meters are read.

#include "MyUI.h"
#include "SystemCompressor.h"

namespace dovrik_compressor
{

// A rate as the compressor stores it: truncated toward zero, a NaN as 0 and values beyond the int32
// range as its ends, so the conversion is always defined. Any thread.
std::int32_t truncateRate(float rate) noexcept;

class Compressor_wrapper : public System_compressor
{
public:
    // The rate is stored as truncateRate gives it.
    Compressor_wrapper(float rate, int numChannels);
    ~Compressor_wrapper() override;

    // The registry holds addresses of this object's own fields.
    Compressor_wrapper(const Compressor_wrapper&) = delete;
    Compressor_wrapper& operator=(const Compressor_wrapper&) = delete;

    // Any thread. Stores the value only when it differs from the stored one by more than 0.0001
    // (so a NaN is never stored) and returns whether it did. No clamping. Throws std::out_of_range
    // for an index outside 0..4.
    bool setControl(int index, float value);
    // Any thread. Stores the value unconditionally.
    void setControlDirect(int index, float value);
    // Any thread; relaxed reads. Throw std::out_of_range outside 0..4 and 0..1.
    float getControl(int index) const;
    float getMeter(int index) const;

    // Owner's thread, never while compute runs: recomputes the rate constants from sampleRate
    // and clears the memories, keeping the five controls bit for bit and both meters.
    void reinit();

    MyUI ui;
};

// A wrapper whose channel count is fixed by its type, for code that knows it at compile time.
template <int NumChannels> class FixedChannelCompressor final : public Compressor_wrapper
{
    static_assert(NumChannels == 1 || NumChannels == 2);

public:
    explicit FixedChannelCompressor(float rate) : Compressor_wrapper(rate, NumChannels) {}
};

using StereoCompressor = FixedChannelCompressor<2>;
using MonoCompressor = FixedChannelCompressor<1>;

} // namespace dovrik_compressor
