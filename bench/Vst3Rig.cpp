#include "Vst3Rig.h"

#include "Signals.h"

namespace dovrik_bench
{
std::unique_ptr<Vst3Rig> Vst3Rig::load(const std::string& bundle, int channels, int blockFrames,
                                       std::string& error)
{
    std::unique_ptr<Vst3Rig> rig(new Vst3Rig);
    rig->module = vst3host::Module::load(bundle, error);
    if (rig->module == nullptr)
        return nullptr;
    rig->instance = vst3host::Instance::create(*rig->module, error);
    if (rig->instance == nullptr)
        return nullptr;
    if (!rig->instance->start(sampleRate, blockFrames))
    {
        error = bundle + " refuses to start";
        return nullptr;
    }
    rig->channels = channels;
    rig->blockFrames = blockFrames;
    // Input 0 the left channel, input 1 the right one, as the VST 2.4 rig feeds them.
    rig->inputs.push_back(loudSignal().left);
    if (channels == 2)
        rig->inputs.push_back(loudSignal().right);
    rig->outputs.assign(static_cast<std::size_t>(channels),
                        std::vector<float>(static_cast<std::size_t>(blockFrames)));
    rig->inputPointers.resize(rig->inputs.size());
    for (auto& output : rig->outputs)
        rig->outputPointers.push_back(output.data());
    // Room for the plug-in's own changes, so that answering it never allocates.
    rig->outChanges.queues.reserve(64);
    rig->inBus.numChannels = channels;
    rig->outBus.numChannels = channels;
    rig->outBus.channelBuffers32 = rig->outputPointers.data();
    auto& data = rig->data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = blockFrames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &rig->inBus;
    data.outputs = &rig->outBus;
    data.inputParameterChanges = &rig->changes;
    data.outputParameterChanges = &rig->outChanges;
    data.processContext = &rig->instance->context;
    const auto blocks = static_cast<long>(sampleRate / blockFrames);
    for (long i = 0; i < blocks; ++i)
        rig->processBlock();
    return rig;
}

void Vst3Rig::processBlock()
{
    if (offset + blockFrames > signalFrames)
        offset = 0;
    for (std::size_t c = 0; c < inputs.size(); ++c)
        inputPointers[c] = inputs[c].data() + offset;
    // The host's process data, kept from call to call as hosts keep theirs.
    inBus.channelBuffers32 = inputPointers.data();
    instance->processor->process(data);
    instance->context.projectTimeSamples += blockFrames;
    offset += blockFrames;
}
} // namespace dovrik_bench
