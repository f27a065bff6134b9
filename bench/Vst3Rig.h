#pragma once
// One built VST3 bundle loaded through our VST3 host (hosts/vst3) and driven as a host
// drives it: process() on separate input and output buffers, one host block after another, with
// the (empty) parameter-change lists and the transport a host passes at every call, on the same
// signal as the VST 2.4 rig.

#include "RawVst3Host.h"

#include <memory>
#include <string>
#include <vector>

namespace dovrik_bench
{
class Vst3Rig
{
public:
    // Loads, starts at 48 kHz with this block size and runs one second of the loud signal. Null,
    // with error set, when the bundle cannot be loaded or refuses to start.
    static std::unique_ptr<Vst3Rig> load(const std::string& bundle, int channels, int blockFrames,
                                         std::string& error);

    // One host block; the signal runs on cyclically.
    void processBlock();

private:
    Vst3Rig() = default;

    std::unique_ptr<vst3host::Module> module;
    std::unique_ptr<vst3host::Instance> instance;
    int channels = 0;
    int blockFrames = 0;
    int offset = 0;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    vst3host::ParameterChanges changes;
    vst3host::ParameterChanges outChanges;
    Steinberg::Vst::AudioBusBuffers inBus{};
    Steinberg::Vst::AudioBusBuffers outBus{};
    Steinberg::Vst::ProcessData data;
};
} // namespace dovrik_bench
