// Loudness as EBU R 128 measures it: integrated loudness in LUFS and loudness range in LU of one
// signal (K-weighted and gated here, each sample filtered once), and its true peak in dBTP when
// asked for (through libebur128, which oversamples every sample four times and costs several times
// as much as the rest of a render). The measurement keeps
// histograms, not the signal's history, and runs on a thread of its own fed through a few fixed
// buffers, so its memory is fixed however long the file is and the render seldom waits for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace dovrik::render
{
struct LoudnessFigures
{
    std::optional<double> integratedLufs; // empty below -70 LUFS or for audio shorter than 400 ms
    std::optional<double> rangeLu;        // empty when no short-term block was above the gates
    std::optional<double> truePeakDbtp;   // empty when not measured; -infinity for silence
};

class LoudnessMeter
{
public:
    // Throws std::runtime_error for no channels, or a rate below 16 Hz or above 2822400 Hz.
    LoudnessMeter(int channels, int sampleRate, bool truePeak);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // One thread only. Copies the frames and returns; waits only while every buffer is in use.
    void add(const float* interleaved, std::size_t frames);
    // One thread only: waits for what was added, then measures.
    LoudnessFigures figures();

private:
    void handOver();

    struct State;
    std::unique_ptr<State> state;
    int channels;
    bool measuresTruePeak;
};
} // namespace dovrik::render
