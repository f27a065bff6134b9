// Loudness as EBU R 128 measures it (through libebur128): integrated loudness in LUFS, loudness
// range in LU and true peak in dBTP of one signal. The measurement keeps histograms, not the
// signal's history, so its memory is fixed however long the file is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace dovrik::render
{
struct LoudnessFigures
{
    std::optional<double> integratedLufs; // empty for silence or audio shorter than 400 ms
    std::optional<double> rangeLu;        // empty when no short-term block was above the gates
    double truePeakDbtp = 0.0;            // -infinity for silence
};

class LoudnessMeter
{
public:
    // Throws std::runtime_error when libebur128 refuses the channel count or rate.
    LoudnessMeter(int channels, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* interleaved, std::size_t frames);
    LoudnessFigures figures() const;

private:
    struct State; // libebur128's, which its header declares without a name of its own
    std::unique_ptr<State> state;
    int channels;
};
} // namespace dovrik::render
