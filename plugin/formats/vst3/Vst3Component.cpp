// The guarded processor component (IComponent, IAudioProcessor and their companions): saved states
// checked before the wrapper reads them (Vst3State.h), setups and bus arrangements checked, and
// process() run on the processor itself (Vst3Guard.h).
#include "Vst3GuardSupport.h"
#include "Vst3State.h"

#include "BlockProcessing.h"
#include "HostLimits.h"
#include "PluginProcessor.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The interface's classes have no virtual destructors: objects are deleted through release(),
// by the class that made them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dovrik::vst3::guard
{
namespace
{
// The VST 2.4 guard's rules: sample rates outside 1 Hz..10 MHz (and non-finite ones) are refused,
// and speaker arrangements of more than 8 channels.
constexpr double lowestSampleRate = 1.0;
constexpr double highestSampleRate = 1.0e7;
constexpr int maxSpeakers = 8;

// The wrapper lays out buffers for the largest block the host announces; the guard itself takes
// blocks of any length. Hosts announce up to a few thousand samples, offline renders a few ten
// thousand.
constexpr int32 largestMaxBlock = 1 << 20;

// Parameter queues longer than this are read from their end only: the wrapper takes a queue's last
// point. Parameter changes in one block beyond maxQueues are ignored (HostLimits.h).
constexpr int32 pointsSearched = host_limits::maxPointsPerList;
constexpr int32 maxQueues = host_limits::maxChangeLists;

// The scratch path handles this many frames per call of the processor: a multiple of its sub-block,
// so no sub-block boundary moves.
constexpr int scratchFrames = maxSubBlock;

// One host queue as the wrapper reads it: its points held in 0..1, a non-finite one left out (the
// count ends at the last finite point).
class HeldQueue final : public Vst::IParamValueQueue
{
public:
    void bind(Vst::IParamValueQueue* queue)
    {
        inner = queue;
        count = 0;
        const int32 total = std::max(inner->getPointCount(), 0);
        for (int32 i = total - 1; i >= 0 && total - i <= pointsSearched; --i)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            if (inner->getPoint(i, offset, value) == kResultTrue && std::isfinite(value))
            {
                count = i + 1;
                break;
            }
        }
    }

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, Vst::IParamValueQueue::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    Vst::ParamID PLUGIN_API getParameterId() override { return inner->getParameterId(); }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        int32 offset = 0;
        Vst::ParamValue hostValue = 0.0;
        if (inner->getPoint(index, offset, hostValue) != kResultTrue || !std::isfinite(hostValue))
            return kResultFalse;
        sampleOffset = offset;
        value = std::clamp(hostValue, 0.0, 1.0);
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::IParamValueQueue* inner = nullptr;
    int32 count = 0;
};

// The host's parameter changes of one block, as the wrapper reads them (HeldQueue). Lives on the
// audio thread's stack for one call.
class HeldChanges final : public Vst::IParameterChanges
{
public:
    explicit HeldChanges(Vst::IParameterChanges& host) : inner(host) {}

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, Vst::IParameterChanges::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override
    {
        return std::clamp(inner.getParameterCount(), 0, maxQueues);
    }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        if (index < 0 || index >= maxQueues)
            return nullptr;
        auto* queue = inner.getParameterData(index);
        if (queue == nullptr)
            return nullptr;
        auto& held = queues[static_cast<std::size_t>(index)];
        held.bind(queue);
        return &held;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32& index) override
    {
        index = 0;
        return nullptr;
    }

private:
    Vst::IParameterChanges& inner;
    std::array<HeldQueue, maxQueues> queues{};
};

bool plausibleArrangement(Vst::SpeakerArrangement arrangement)
{
    return std::popcount(arrangement) <= maxSpeakers &&
           (arrangement & (Vst::SpeakerArrangement{1} << 63)) == 0;
}

class GuardedComponent final : public Vst::IComponent,
                               public Vst::IAudioProcessor,
                               public Vst::IConnectionPoint,
                               public Vst::IProcessContextRequirements,
                               public ForwardedUnits,
                               public Connectable,
                               private RefCounted
{
public:
    // Takes over the reference to object; throws bad_alloc when the scratch cannot be made.
    GuardedComponent(FUnknown* object, DovrikCompressorAudioProcessor& processorToRun)
        : inner(object), component(query<Vst::IComponent>(object)),
          audio(query<Vst::IAudioProcessor>(object)), connection(query<Vst::IConnectionPoint>(object)),
          requirements(query<Vst::IProcessContextRequirements>(object)), processor(processorToRun),
          channels(processorToRun.identity.numChannels),
          scratch(static_cast<std::size_t>(channels) * scratchFrames), silence(scratchFrames)
    {
        units = query<Vst::IUnitInfo>(object);
        for (auto* parameter : processor.getParameters())
            parameter->addListener(&changed);
    }
    ~GuardedComponent() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(&changed);
        releaseIfSet(units);
        releaseIfSet(requirements);
        releaseIfSet(connection);
        releaseIfSet(audio);
        releaseIfSet(component);
        releaseIfSet(inner);
    }

    // All that the wrapper's component offers the host; its private interfaces go to it.
    bool complete() const
    {
        return component != nullptr && audio != nullptr && connection != nullptr && requirements != nullptr &&
               units != nullptr && channels >= 1 && channels <= 2;
    }

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(targetIid, guardedIid))
        {
            *obj = static_cast<Connectable*>(this);
            return kResultOk;
        }
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, IPluginBase::iid) ||
            sameIid(targetIid, Vst::IComponent::iid))
            *obj = static_cast<Vst::IComponent*>(this);
        else if (sameIid(targetIid, Vst::IAudioProcessor::iid))
            *obj = static_cast<Vst::IAudioProcessor*>(this);
        else if (sameIid(targetIid, Vst::IConnectionPoint::iid))
            *obj = static_cast<Vst::IConnectionPoint*>(this);
        else if (sameIid(targetIid, Vst::IProcessContextRequirements::iid))
            *obj = static_cast<Vst::IProcessContextRequirements*>(this);
        else if (sameIid(targetIid, Vst::IUnitInfo::iid))
            *obj = static_cast<Vst::IUnitInfo*>(this);
        else
            return inner->queryInterface(targetIid, obj); // the wrapper's own interfaces, for its controller
        retain();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override { return drop(); }

    Vst::IConnectionPoint* innerConnection() override { return connection; }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        return shielded([&] { return component->initialize(context); });
    }
    tresult PLUGIN_API terminate() override
    {
        readiness.fetch_and(~unsigned{activeBit}, std::memory_order_acq_rel);
        return shielded([&] { return component->terminate(); });
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        if (classId == nullptr)
            return kInvalidArgument;
        return component->getControllerClassId(classId);
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode mode) override { return component->setIoMode(mode); }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        return component->getBusCount(type, dir);
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override
    {
        if (index < 0 || index >= component->getBusCount(type, dir))
            return kInvalidArgument;
        return shielded([&] { return component->getBusInfo(type, dir, index, bus); });
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override
    {
        return component->getRoutingInfo(inInfo, outInfo);
    }
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                   TBool state) override
    {
        if (index < 0 || index >= component->getBusCount(type, dir))
            return kInvalidArgument;
        const tresult result = shielded([&] { return component->activateBus(type, dir, index, state); });
        if (result == kResultTrue && type == Vst::kAudio &&
            (index == 0 || (index == 1 && dir == Vst::kInput)))
        {
            const unsigned bit = index == 1 ? keyBusBit : dir == Vst::kInput ? inputBusBit : outputBusBit;
            if (state != 0)
                readiness.fetch_or(bit, std::memory_order_acq_rel);
            else
                readiness.fetch_and(~bit, std::memory_order_acq_rel);
        }
        return result;
    }
    tresult PLUGIN_API setActive(TBool state) override
    {
        readiness.fetch_and(~unsigned{activeBit}, std::memory_order_acq_rel);
        const tresult result = shielded([&] { return component->setActive(state); });
        if (result == kResultOk && state != 0)
            readiness.fetch_or(activeBit, std::memory_order_acq_rel);
        return result;
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        return shielded(
            [&]() -> tresult
            {
                std::vector<std::uint8_t> bytes;
                if (!readHostStream(*state, bytes) || !wholeState(bytes))
                    return kResultFalse;
                StateStream copy(bytes.data(), bytes.size());
                return component->setState(&copy) == kResultTrue ? kResultOk : kResultFalse;
            });
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        return shielded([&] { return component->getState(state); });
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) ||
            (numOuts > 0 && outputs == nullptr))
            return kInvalidArgument;
        if (numIns > component->getBusCount(Vst::kAudio, Vst::kInput) ||
            numOuts > component->getBusCount(Vst::kAudio, Vst::kOutput))
            return kResultFalse;
        for (int32 i = 0; i < numIns; ++i)
            if (!plausibleArrangement(inputs[i]))
                return kResultFalse;
        for (int32 i = 0; i < numOuts; ++i)
            if (!plausibleArrangement(outputs[i]))
                return kResultFalse;
        return shielded([&] { return audio->setBusArrangements(inputs, numIns, outputs, numOuts); });
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arr) override
    {
        if (index < 0 || index >= component->getBusCount(Vst::kAudio, dir))
            return kInvalidArgument;
        return shielded([&] { return audio->getBusArrangement(dir, index, arr); });
    }
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override
    {
        return symbolicSampleSize == Vst::kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return audio->getLatencySamples(); }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        if (setup.symbolicSampleSize != Vst::kSample32)
            return kResultFalse;
        if (!(setup.sampleRate >= lowestSampleRate && setup.sampleRate <= highestSampleRate) ||
            setup.maxSamplesPerBlock < 1 || setup.maxSamplesPerBlock > largestMaxBlock ||
            setup.processMode < Vst::kRealtime || setup.processMode > Vst::kOffline)
            return kInvalidArgument;
        return shielded([&] { return audio->setupProcessing(setup); });
    }
    tresult PLUGIN_API setProcessing(TBool state) override
    {
        return shielded([&] { return audio->setProcessing(state); });
    }
    uint32 PLUGIN_API getTailSamples() override { return audio->getTailSamples(); }

    // Audio thread.
    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        return channels == 2 ? processAs<2>(data) : processAs<1>(data);
    }

    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override
    {
        if (other == nullptr)
            return kInvalidArgument;
        changed.pending.store(true, std::memory_order_release); // the controller learns the transport
        return shielded([&] { return connection->connect(unwrapped(other)); });
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override
    {
        return shielded([&] { return connection->disconnect(unwrapped(other)); });
    }
    tresult PLUGIN_API notify(Vst::IMessage* message) override
    {
        if (message == nullptr || message->getAttributes() == nullptr)
            return kInvalidArgument;
        changed.pending.store(true, std::memory_order_release);
        return shielded([&] { return connection->notify(message); });
    }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override
    {
        return requirements->getProcessContextRequirements();
    }

private:
    enum Readiness : unsigned
    {
        activeBit = 1,    // setActive(true) went through: the processor is prepared
        inputBusBit = 2,  // the host activated the audio input bus
        outputBusBit = 4, // and the audio output bus
        ready = activeBit | inputBusBit | outputBusBit,
        keyBusBit = 8 // the host activated the key input's bus ("Sidechain"), which is off by default
    };

    // Audio thread. The ordinary call, checked with the channel count known: one input and one
    // output bus of n channels, every pointer present and distinct, active. The other calls go
    // to processOther.
    template <int n> tresult processAs(Vst::ProcessData& data)
    {
        if (data.numSamples > 0 && data.symbolicSampleSize == Vst::kSample32 && data.numInputs >= 1 &&
            data.numOutputs >= 1 && data.inputs != nullptr && data.outputs != nullptr &&
            data.inputs->numChannels == n && data.outputs->numChannels == n &&
            data.inputs->channelBuffers32 != nullptr && data.outputs->channelBuffers32 != nullptr &&
            (readiness.load(std::memory_order_acquire) & ready) == ready)
        {
            std::array<float*, 2> in{};
            std::array<float*, 2> out{};
            for (std::size_t c = 0; c < n; ++c)
            {
                in[c] = data.inputs->channelBuffers32[c];
                out[c] = data.outputs->channelBuffers32[c];
            }
            if (direct<n>(in, out))
            {
                flushParameters(data);
                // The key is looked at only while the Sidechain switch is on.
                if (!processor.isSidechainOn())
                {
                    processor.processChannels(in.data(), out.data(), data.numSamples);
                    return kResultOk;
                }
                const Key key = keyOf(data);
                processor.processChannels(in.data(), out.data(), data.numSamples, key.runs, key.channels);
                return kResultOk;
            }
        }
        return processOther(data);
    }

    // Audio thread.
    tresult processOther(Vst::ProcessData& data)
    {
        if (data.numSamples < 0 || data.numInputs < 0 || data.numOutputs < 0)
            return kInvalidArgument;
        if (data.symbolicSampleSize != Vst::kSample32)
            return kResultFalse;

        flushParameters(data);
        if (data.numSamples == 0)
            return kResultOk;

        // As the wrapper has it, a bus the host has not activated is silence when it is the input
        // and is left alone when it is the output.
        const unsigned state = readiness.load(std::memory_order_acquire);
        const Vst::AudioBusBuffers* outBus =
            data.numOutputs >= 1 && (state & outputBusBit) != 0 ? data.outputs : nullptr;
        if (outBus == nullptr || outBus->channelBuffers32 == nullptr)
            return kInvalidArgument;
        const Vst::AudioBusBuffers* inBus =
            data.numInputs >= 1 && (state & inputBusBit) != 0 ? data.inputs : nullptr;
        std::array<float*, 2> in{};
        std::array<float*, 2> out{};
        for (int c = 0; c < channels; ++c)
        {
            const auto i = static_cast<std::size_t>(c);
            if (inBus != nullptr && inBus->channelBuffers32 != nullptr && c < inBus->numChannels)
                in[i] = inBus->channelBuffers32[c];
            if (c < outBus->numChannels)
                out[i] = outBus->channelBuffers32[c];
        }

        if ((state & activeBit) == 0)
        {
            // Not prepared: nothing to process with.
            for (int c = 0; c < channels; ++c)
                if (out[static_cast<std::size_t>(c)] != nullptr)
                    std::fill_n(out[static_cast<std::size_t>(c)], data.numSamples, 0.0f);
            return kResultFalse;
        }

        const Key key = keyOf(data);
        if (channels == 2 ? direct<2>(in, out) : direct<1>(in, out))
            processor.processChannels(in.data(), out.data(), data.numSamples, key.runs, key.channels);
        else
            processInPieces(in, out, data.numSamples, key);
        return kResultOk;
    }

    // The key input's runs: the auxiliary input bus while the host has it on and hands over its
    // buffers; none otherwise (a key that does not arrive, which the core hears as silence while
    // the Sidechain switch is on). At most two of the host's channel count are read.
    struct Key
    {
        const float* const* runs = nullptr;
        int channels = 0;
    };
    Key keyOf(const Vst::ProcessData& data) const
    {
        if (data.numInputs < 2 || data.inputs == nullptr ||
            (readiness.load(std::memory_order_acquire) & keyBusBit) == 0)
            return {};
        const Vst::AudioBusBuffers& bus = data.inputs[1];
        if (bus.channelBuffers32 == nullptr || bus.numChannels <= 0)
            return {};
        return {bus.channelBuffers32, std::min(bus.numChannels, 2)};
    }

    // Audio thread. The block's parameter changes, held in range, and the transport state reach
    // the wrapper through its parameter-flush call, which also reports the changes the plug-in
    // made to the host; it processes no audio and allocates nothing. A block with no change to
    // take or report and the transport as before skips it: nothing of the plug-in's reads the
    // wrapper's copy of the transport.
    void flushParameters(const Vst::ProcessData& data)
    {
        const bool playing = data.processContext != nullptr &&
                             (data.processContext->state & Vst::ProcessContext::kPlaying) != 0;
        const bool changesIn =
            data.inputParameterChanges != nullptr && data.inputParameterChanges->getParameterCount() > 0;
        if (!changesIn && playing == flushedPlaying && !changed.pending.load(std::memory_order_acquire))
            return;
        // Cleared first: a change the flush itself makes (or another thread's meanwhile) brings
        // the next block here again.
        changed.pending.store(false, std::memory_order_release);
        flushedPlaying = playing;
        Vst::ProcessData flush;
        flush.processMode = data.processMode;
        flush.symbolicSampleSize = Vst::kSample32;
        flush.outputParameterChanges = data.outputParameterChanges;
        flush.processContext = data.processContext;
        if (data.inputParameterChanges != nullptr)
        {
            HeldChanges held(*data.inputParameterChanges);
            flush.inputParameterChanges = &held;
            audio->process(flush);
        }
        else
            audio->process(flush);
    }

    // Every pointer present and each output its own input or no other channel's.
    template <int n> static bool direct(const std::array<float*, 2>& in, const std::array<float*, 2>& out)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto si = static_cast<std::size_t>(i);
            if (in[si] == nullptr || out[si] == nullptr)
                return false;
            for (int j = 0; j < n; ++j)
            {
                const auto sj = static_cast<std::size_t>(j);
                if ((j < i && out[sj] == out[si]) || (j != i && in[sj] == out[si]))
                    return false;
            }
        }
        return true;
    }

    // Audio thread. A missing input reads silence; an output that is missing, repeats an earlier
    // one or is another channel's input is produced in the scratch and copied out afterwards, in
    // channel order, so that of two channels sharing one output the later one is heard.
    void processInPieces(const std::array<float*, 2>& in, const std::array<float*, 2>& out, int32 frames,
                         const Key& key)
    {
        std::array<bool, 2> routed{};
        for (int i = 0; i < channels; ++i)
        {
            const auto si = static_cast<std::size_t>(i);
            routed[si] = out[si] == nullptr;
            for (int j = 0; j < channels; ++j)
            {
                const auto sj = static_cast<std::size_t>(j);
                routed[si] = routed[si] || (j < i && out[sj] == out[si]) || (j != i && in[sj] == out[si]);
            }
        }
        std::array<const float*, 2> pieceIn{};
        std::array<float*, 2> pieceOut{};
        std::array<const float*, 2> pieceKey{};
        for (int32 done = 0; done < frames;)
        {
            const int32 n = std::min<int32>(scratchFrames, frames - done);
            for (int c = 0; c < channels; ++c)
            {
                const auto sc = static_cast<std::size_t>(c);
                pieceIn[sc] = in[sc] != nullptr ? in[sc] + done : silence.data();
                pieceOut[sc] = routed[sc] ? scratch.data() + sc * scratchFrames : out[sc] + done;
            }
            for (int c = 0; c < key.channels; ++c)
                pieceKey[static_cast<std::size_t>(c)] = key.runs[c] != nullptr ? key.runs[c] + done : nullptr;
            processor.processChannels(pieceIn.data(), pieceOut.data(), n,
                                      key.runs != nullptr ? pieceKey.data() : nullptr, key.channels);
            for (int c = 0; c < channels; ++c)
            {
                const auto sc = static_cast<std::size_t>(c);
                if (routed[sc] && out[sc] != nullptr)
                    std::memcpy(out[sc] + done, pieceOut[sc], static_cast<std::size_t>(n) * sizeof(float));
            }
            done += n;
        }
    }

    FUnknown* inner;
    Vst::IComponent* component;
    Vst::IAudioProcessor* audio;
    Vst::IConnectionPoint* connection;
    Vst::IProcessContextRequirements* requirements;
    DovrikCompressorAudioProcessor& processor;
    const int channels;
    std::vector<float> scratch; // one run of scratchFrames per channel
    std::vector<float> silence; // stands in for missing inputs; never written
    // Raised by every change of a parameter's value, on any thread: the wrapper may then have a
    // change to report to the host at the next block.
    struct ChangeWatch final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { pending.store(true, std::memory_order_release); }
        void parameterGestureChanged(int, bool) override {}
        std::atomic<bool> pending{true};
    } changed;
    bool flushedPlaying = false; // audio thread only
    // Written by setActive and activateBus on the host's thread, read by the audio thread.
    std::atomic<unsigned> readiness{0};
};

} // namespace

FUnknown* guardComponent(FUnknown* object, DovrikCompressorAudioProcessor& processor)
{
    GuardedComponent* guarded = nullptr;
    try
    {
        guarded = new GuardedComponent(object, processor);
    }
    catch (const std::bad_alloc&)
    {
        object->release();
        return nullptr;
    }
    if (!guarded->complete())
    {
        guarded->release();
        return nullptr;
    }
    return static_cast<Vst::IComponent*>(guarded);
}
} // namespace dovrik::vst3::guard
