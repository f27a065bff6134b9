// The CLAP builds' instructions per host block, for scripts/bench --instructions, measured exactly
// as dovrik_instructions measures the VST 2.4 builds (the same signal, lead-in, frame count and
// separate input and output buffers), so the two compare directly. Cases:
//   clap/{stereo,mono}/BLOCK   the built .clap through clap_entry and process, no events
#include "ClapHost.h"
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

int measure(const char* path, const char* id, std::uint32_t channels, std::uint32_t block)
{
    std::string error;
    auto library = dovrik_clap_test::Library::open(path, error);
    if (library == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    {
        dovrik_clap_test::Instance instance(*library, id);
        if (instance.plugin() == nullptr || !instance.activate(sampleRate, block))
        {
            std::fprintf(stderr, "%s does not activate\n", path);
            return 1;
        }
        const StereoSignal& signal = loudSignal();
        std::vector<std::vector<float>> outputs(channels, std::vector<float>(block));
        float* in[2] = {};
        float* out[2] = {outputs[0].data(), channels == 2 ? outputs[1].data() : nullptr};
        const dovrik_clap_test::InputEvents none;
        dovrik_clap_test::OutputEvents sink;
        // The host's structures, made once as a host makes them; each block moves the input pointers.
        clap_audio_buffer_t input{in, nullptr, channels, 0, 0};
        clap_audio_buffer_t output{out, nullptr, channels, 0, 0};
        clap_process_t process{};
        process.steady_time = 0;
        process.frames_count = block;
        process.audio_inputs = &input;
        process.audio_outputs = &output;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = none.list();
        process.out_events = sink.list();
        const clap_plugin_t* plugin = instance.plugin();
        std::uint32_t offset = 0;
        auto processBlock = [&]
        {
            if (offset + block > static_cast<std::uint32_t>(signalFrames))
                offset = 0;
            in[0] = const_cast<float*>(signal.left.data()) + offset;
            in[1] = const_cast<float*>(signal.right.data()) + offset;
            plugin->process(plugin, &process);
            process.steady_time += block;
            offset += block;
        };
        for (long frames = 0; frames < static_cast<long>(sampleRate); frames += block)
            processBlock();
        const long blocks = measuredFrames / block;
        CALLGRIND_TOGGLE_COLLECT;
        for (long i = 0; i < blocks; ++i)
            processBlock();
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("frames %ld\n", blocks * static_cast<long>(block));
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    for (const bool mono : {false, true})
    {
        const std::string prefix = mono ? "clap/mono/" : "clap/stereo/";
        if (what.rfind(prefix, 0) != 0)
            continue;
        const int block = std::atoi(what.substr(prefix.size()).c_str());
        if (block <= 0)
            break;
        return mono ? measure(DOVRIK_MONO_CLAP, "audio.dovrik.compressor-mono", 1,
                              static_cast<std::uint32_t>(block))
                    : measure(DOVRIK_STEREO_CLAP, "audio.dovrik.compressor-stereo", 2,
                              static_cast<std::uint32_t>(block));
    }
    std::fprintf(stderr, "usage: dovrik_clap_instructions clap/{stereo,mono}/BLOCK\n");
    return 2;
}
