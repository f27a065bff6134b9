// The JACK programs' instructions per frame, for scripts/bench --instructions, measured as
// dovrik_instructions measures the VST 2.4 builds (the same signal, one-second lead-in, frame count
// and separate input and output buffers), so the two compare directly. What is measured is the
// programs' process callback after it has looked up its port buffers (jack_port_get_buffer needs a
// server): the engine's processBuffers on one JACK period. Cases:
//   jack/{stereo,mono}/PERIOD
#include "Engine.h"
#include "Identity.h"
#include "Signals.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace dovrik_bench;

constexpr long measuredFrames = 49152;

int measure(const dovrik::Identity& identity, int period)
{
    dovrik::PluginCore core(identity);
    dovrik::jack::Engine engine(core, -1);
    // What the engine's activation does: the server's rate and period.
    core.prepare(sampleRate, period);
    const StereoSignal& signal = loudSignal();
    std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<std::size_t>(period)));
    const float* in[2] = {};
    float* out[2] = {outputs[0].data(), outputs[1].data()};
    int offset = 0;
    auto processPeriod = [&]
    {
        if (offset + period > signalFrames)
            offset = 0;
        in[0] = signal.left.data() + offset;
        in[1] = signal.right.data() + offset;
        engine.processBuffers(in, out, period);
        offset += period;
    };
    for (long frames = 0; frames < static_cast<long>(sampleRate); frames += period)
        processPeriod();
    const long periods = measuredFrames / period;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < periods; ++i)
        processPeriod();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("frames %ld\n", periods * period);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    for (const bool mono : {false, true})
    {
        const std::string prefix = mono ? "jack/mono/" : "jack/stereo/";
        if (what.rfind(prefix, 0) != 0)
            continue;
        const int period = std::atoi(what.substr(prefix.size()).c_str());
        if (period <= 0)
            break;
        return measure(mono ? dovrik::monoIdentity : dovrik::stereoIdentity, period);
    }
    std::fprintf(stderr, "usage: dovrik_jack_instructions jack/{stereo,mono}/PERIOD\n");
    return 2;
}
