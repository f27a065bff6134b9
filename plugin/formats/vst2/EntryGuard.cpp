#include "EntryGuard.h"

#include "BlockProcessing.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace dovrik
{
namespace
{
// Longest text taken from the host for effString2Parameter and effCanDo, terminator excluded. The
// interface's own limits are 8 and 64 bytes; hosts pass more than that, never this much.
constexpr std::size_t maxHostText = 255;

// The scratch path handles this many frames per call of the wrapper. A multiple of the processor's
// sub-block, so cutting a host block here moves no sub-block boundary and changes no output bit.
constexpr int scratchFrames = maxSubBlock;

// More channels than the guard keeps pointers for are passed to the wrapper untouched; both
// deliverables have at most two.
constexpr int maxChannels = 8;

// Sample rates outside this range, and non-finite ones, are not passed on: the processor truncates
// the rate to an integer, and the wrapper multiplies it into an integer tail length.
constexpr float lowestSampleRate = 1.0f;
constexpr float highestSampleRate = 1.0e7f;

// The editor's content scale factors the host may set ('PreS', 'AeCs'); hosts use 1 to 4.
constexpr float lowestScale = 0.25f;
constexpr float highestScale = 8.0f;

// Speaker arrangements describe at most as many channels as the interface's structure has room for.
constexpr VstInt32 maxSpeakers = 8;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), as the framework's
// conversion of typed-in text assumes.
bool isValidUtf8(const unsigned char* text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false;
        if (length - i - 1 < extra)
            return false;
        if (text[i + 1] < low || text[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Copies the host's text, terminator included, into copy; false when ptr is null or no terminator
// comes within maxHostText bytes. Reads no byte past the terminator.
bool copyHostText(const void* ptr, std::array<char, maxHostText + 1>& copy, std::size_t& length)
{
    if (ptr == nullptr)
        return false;
    const auto* text = static_cast<const char*>(ptr);
    for (std::size_t i = 0; i < copy.size(); ++i)
    {
        copy[i] = text[i];
        if (text[i] == '\0')
        {
            length = i;
            return true;
        }
    }
    return false;
}

bool plausibleArrangement(const VstSpeakerArrangement* arrangement)
{
    return arrangement == nullptr ||
           (arrangement->numChannels >= 0 && arrangement->numChannels <= maxSpeakers);
}

// Opcodes whose ptr the wrapper reads or writes without checking it.
bool dereferencesPtr(VstInt32 opcode)
{
    switch (opcode)
    {
    case effSetProgramName:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effEditGetRect:
    case effEditOpen:
    case effGetChunk:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effGetSpeakerArrangement:
        return true;
    default:
        return false;
    }
}

// The longest block whose inputs the guard copies when an output partly overlaps an input.
constexpr int largestInputCopy = 1 << 16;

template <typename Sample> struct Scratch
{
    Scratch(int outputChannels, int inputChannelCount)
        : outputs(static_cast<std::size_t>(outputChannels) * scratchFrames), silence(scratchFrames),
          inputChannels(inputChannelCount)
    {
    }
    // Host's thread, while the plug-in is suspended: room for the inputs of frames-long blocks.
    void prepareInputCopies(int frames)
    {
        frames = std::clamp(frames, scratchFrames, largestInputCopy);
        if (frames > inputFrames)
        {
            inputs.assign(static_cast<std::size_t>(inputChannels) * static_cast<std::size_t>(frames),
                          Sample(0));
            inputFrames = frames;
        }
    }
    std::vector<Sample> outputs; // one run of scratchFrames per output channel
    std::vector<Sample> silence; // stands in for missing inputs; never written
    // One run of inputFrames per input channel, for inputs that an output partly overlaps.
    std::vector<Sample> inputs;
    const int inputChannels;
    int inputFrames = 0;
};

// Whether two runs of n samples share memory without being the same run.
template <typename Sample> bool partlyOverlap(const Sample* a, const Sample* b, VstInt32 n)
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(Sample);
    return x < y + bytes && y < x + bytes;
}

class EntryGuard
{
public:
    EntryGuard(const AEffect& effect, DirectProcessing directProcessing)
        : wrapped(effect), numInputs(std::clamp(effect.numInputs, 0, maxChannels)),
          numOutputs(std::clamp(effect.numOutputs, 0, maxChannels)),
          oversized(effect.numInputs > maxChannels || effect.numOutputs > maxChannels),
          floatScratch(numOutputs, numInputs), doubleScratch(numOutputs, numInputs),
          ownProcessing(directProcessing)
    {
        // The processor's buffer has as many channels as the wrapper's widest side; the direct path
        // hands it the output channels, so it needs inputs and outputs alike.
        if (ownProcessing.process == nullptr || ownProcessing.numChannels < 1 ||
            ownProcessing.numChannels > 2 || effect.numInputs != ownProcessing.numChannels ||
            effect.numOutputs != ownProcessing.numChannels || oversized)
            ownProcessing = {};
    }

    static EntryGuard& of(AEffect* effect) { return *static_cast<EntryGuard*>(effect->object); }

    static VstIntPtr VSTCALLBACK dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt)
    {
        auto* guard = &of(effect);
        if (opcode == effClose)
        {
            // The wrapper deletes itself, and with it the effect the host holds.
            const VstIntPtr result = guard->forward(effClose, index, value, ptr, opt);
            delete guard;
            return result;
        }
        return guard->dispatch(opcode, index, value, ptr, opt);
    }

    // The process call of an effect with a direct path for one or two channels, checked with the
    // channel count known; the calls it does not take go to processReplacing.
    template <int channels>
    static void VSTCALLBACK processReplacingDirect(AEffect* effect, float** inputs, float** outputs,
                                                   VstInt32 frames)
    {
        if (!of(effect).processDirectly<channels>(inputs, outputs, frames))
            processReplacing(effect, inputs, outputs, frames);
    }

    [[gnu::noinline]] static void VSTCALLBACK processReplacing(AEffect* effect, float** inputs,
                                                               float** outputs, VstInt32 frames)
    {
        auto& guard = of(effect);
        guard.process(inputs, outputs, frames, guard.floatScratch,
                      [&guard](float** in, float** out, VstInt32 n)
                      { guard.wrapped.processReplacing(&guard.wrapped, in, out, n); });
    }

    static void VSTCALLBACK processDoubleReplacing(AEffect* effect, double** inputs, double** outputs,
                                                   VstInt32 frames)
    {
        auto& guard = of(effect);
        guard.process(inputs, outputs, frames, guard.doubleScratch,
                      [&guard](double** in, double** out, VstInt32 n)
                      { guard.wrapped.processDoubleReplacing(&guard.wrapped, in, out, n); });
    }

    static void VSTCALLBACK setParameter(AEffect* effect, VstInt32 index, float value)
    {
        // A host value lies in 0..1. Beyond it the mappings reach ratios of zero or below and gains
        // that overflow, and a non-finite one, stored, would silence the audio for good: the former
        // is held at the nearer end, as the framework's ranged parameters do, the latter ignored.
        if (!std::isfinite(value))
            return;
        auto& guard = of(effect);
        guard.wrapped.setParameter(&guard.wrapped, index, std::clamp(value, 0.0f, 1.0f));
    }

    static float VSTCALLBACK getParameter(AEffect* effect, VstInt32 index)
    {
        auto& guard = of(effect);
        return guard.wrapped.getParameter(&guard.wrapped, index);
    }

    // The wrapper's effect as the framework made it: its own callbacks, and its object, through
    // which those callbacks find the wrapper. Written once, before the host sees the effect.
    AEffect wrapped;

private:
    enum class Playback
    {
        neverResumed, // the wrapper resumes itself at its first process call
        resumed,
        suspended // the wrapper has freed its channel table: it must not process
    };

    VstIntPtr forward(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        return wrapped.dispatcher(&wrapped, opcode, index, value, ptr, opt);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        switch (opcode)
        {
        case effSetBypass:
            // The wrapper keeps the host's bypass in a plain flag that its process call reads; the
            // audio thread passes the new state on at its next call (applyHostBypass).
            hostBypass.store(value != 0, std::memory_order_relaxed);
            return 1;
        case effSetBlockSize:
            announcedBlock = static_cast<int>(std::clamp<VstIntPtr>(value, 0, largestInputCopy));
            break;
        case effMainsChanged:
        {
            if (value == 0)
                playback.store(Playback::suspended, std::memory_order_release);
            else if (playback.load(std::memory_order_acquire) != Playback::resumed)
            {
                // Not processing now: the audio thread reads these only after the resume below.
                try
                {
                    floatScratch.prepareInputCopies(announcedBlock);
                    doubleScratch.prepareInputCopies(announcedBlock);
                }
                catch (const std::bad_alloc&)
                {
                }
            }
            const VstIntPtr result = forward(opcode, index, value, ptr, opt);
            if (value != 0)
                playback.store(Playback::resumed, std::memory_order_release);
            // The wrapper makes its first process call after a resume a special one.
            playbackChanges.fetch_add(1, std::memory_order_acq_rel);
            return result;
        }
        case effString2Parameter:
        {
            std::array<char, maxHostText + 1> text{};
            std::size_t length = 0;
            if (!copyHostText(ptr, text, length) ||
                !isValidUtf8(reinterpret_cast<const unsigned char*>(text.data()), length))
                return 0;
            return forward(opcode, index, value, text.data(), opt);
        }
        case effCanDo:
        {
            std::array<char, maxHostText + 1> text{};
            std::size_t length = 0;
            if (!copyHostText(ptr, text, length))
                return 0;
            return forward(opcode, index, value, text.data(), opt);
        }
        case effSetSampleRate:
            if (!(opt >= lowestSampleRate && opt <= highestSampleRate))
                return 0;
            break;
        case effSetSpeakerArrangement:
            if (!plausibleArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value)) ||
                !plausibleArrangement(static_cast<const VstSpeakerArrangement*>(ptr)))
                return 0;
            break;
        case effGetSpeakerArrangement:
            if (value == 0)
                return 0;
            break;
        case effVendorSpecific:
            if (index == CCONST('P', 'r', 'e', 'S') && value == CCONST('A', 'e', 'C', 's') &&
                !(opt >= lowestScale && opt <= highestScale))
                return 0;
            break;
        default:
            break;
        }
        if (ptr == nullptr && dereferencesPtr(opcode))
            return 0;
        return forward(opcode, index, value, ptr, opt);
    }

    // Audio thread: the host's bypass reaches the wrapper on the thread that reads it.
    void applyHostBypass()
    {
        const bool wanted = hostBypass.load(std::memory_order_relaxed);
        if (wanted != appliedBypass)
        {
            forward(effSetBypass, 0, wanted ? 1 : 0, nullptr, 0.0f);
            appliedBypass = wanted;
        }
    }

    // Audio thread. What the wrapper's process call does for this plug-in when the host hands over
    // distinct buffers (and no play head is read): with the host's bypass, the input copied to the
    // output; without it, the processor's block processing from the inputs into the outputs, the
    // bits of the wrapper's copy followed by processBlock in place. False, having done nothing, for
    // any other call; process takes those.
    template <int channels> bool processDirectly(float** inputs, float** outputs, VstInt32 frames)
    {
        if (frames <= 0 || inputs == nullptr || outputs == nullptr ||
            primedAt != playbackChanges.load(std::memory_order_acquire) ||
            playback.load(std::memory_order_acquire) == Playback::suspended)
            return false;
        for (int i = 0; i < channels; ++i)
        {
            if (inputs[i] == nullptr || outputs[i] == nullptr)
                return false;
            for (int j = 0; j < channels; ++j)
                if ((j < i && outputs[j] == outputs[i]) || (j != i && inputs[j] == outputs[i]))
                    return false;
        }

        applyHostBypass();
        if (!appliedBypass)
        {
            ownProcessing.process(ownProcessing.processor, inputs, outputs, frames);
            return true;
        }
        for (int i = 0; i < channels; ++i)
            if (outputs[i] != inputs[i])
                std::memcpy(outputs[i], inputs[i], static_cast<std::size_t>(frames) * sizeof(float));
        return true;
    }

    // Audio thread. Pointers the wrapper copes with go through as they are; a null input reads
    // silence, and an output that is null, repeats an earlier output or is another channel's input
    // is produced in the guard's scratch and copied out afterwards, in pieces of scratchFrames.
    template <typename Sample, typename Forward>
    void process(Sample** inputs, Sample** outputs, VstInt32 frames, Scratch<Sample>& scratch, Forward&& next)
    {
        if (frames <= 0 || outputs == nullptr)
            return;
        applyHostBypass();
        if (oversized)
        {
            next(inputs, outputs, frames);
            return;
        }

        const std::uint32_t changes = playbackChanges.load(std::memory_order_acquire);
        if (playback.load(std::memory_order_acquire) == Playback::suspended)
        {
            for (int i = 0; i < numOutputs; ++i)
                if (outputs[i] != nullptr)
                    std::fill_n(outputs[i], frames, Sample(0));
            return;
        }
        // Whichever way the call goes below, the wrapper makes it: its first since the last resume
        // (or ever) is then behind it.
        primedAt = changes;

        // The wrapper copies each input to its output before processing there, which for an output
        // that partly overlaps an input overwrites input it has yet to read: such inputs are copied
        // first, for blocks up to the announced size; a longer block of that layout is refused.
        std::array<Sample*, maxChannels> copiedInputs{};
        if (inputs != nullptr && partlyOverlapsAnInput(inputs, outputs, frames))
        {
            if (frames > scratch.inputFrames)
            {
                for (int i = 0; i < numOutputs; ++i)
                    if (outputs[i] != nullptr)
                        std::fill_n(outputs[i], frames, Sample(0));
                return;
            }
            for (int i = 0; i < numInputs; ++i)
                if (inputs[i] != nullptr)
                {
                    Sample* copy = scratch.inputs.data() + static_cast<std::size_t>(i) *
                                                               static_cast<std::size_t>(scratch.inputFrames);
                    std::memcpy(copy, inputs[i], static_cast<std::size_t>(frames) * sizeof(Sample));
                    copiedInputs[static_cast<std::size_t>(i)] = copy;
                }
            inputs = copiedInputs.data();
        }

        bool direct = inputs != nullptr;
        for (int i = 0; direct && i < numInputs; ++i)
            direct = inputs[i] != nullptr;
        std::array<bool, maxChannels> routed{};
        for (int i = 0; i < numOutputs; ++i)
        {
            routed[static_cast<std::size_t>(i)] = outputs[i] == nullptr;
            for (int j = 0; j < i; ++j)
                routed[static_cast<std::size_t>(i)] |= outputs[j] == outputs[i];
            for (int j = 0; inputs != nullptr && j < numInputs; ++j)
                routed[static_cast<std::size_t>(i)] |= j != i && inputs[j] == outputs[i];
            direct = direct && !routed[static_cast<std::size_t>(i)];
        }
        if (direct)
        {
            next(inputs, outputs, frames);
            return;
        }

        std::array<Sample*, maxChannels> in{};
        std::array<Sample*, maxChannels> out{};
        for (VstInt32 done = 0; done < frames;)
        {
            const VstInt32 n = std::min<VstInt32>(scratchFrames, frames - done);
            for (int i = 0; i < numInputs; ++i)
                in[static_cast<std::size_t>(i)] =
                    inputs != nullptr && inputs[i] != nullptr ? inputs[i] + done : scratch.silence.data();
            for (int i = 0; i < numOutputs; ++i)
                out[static_cast<std::size_t>(i)] =
                    routed[static_cast<std::size_t>(i)]
                        ? scratch.outputs.data() + static_cast<std::size_t>(i) * scratchFrames
                        : outputs[i] + done;
            next(in.data(), out.data(), n);
            // In channel order, so that of two channels sharing one output the later one is heard.
            for (int i = 0; i < numOutputs; ++i)
                if (routed[static_cast<std::size_t>(i)] && outputs[i] != nullptr)
                    std::memcpy(outputs[i] + done, out[static_cast<std::size_t>(i)],
                                static_cast<std::size_t>(n) * sizeof(Sample));
            done += n;
        }
    }

    template <typename Sample>
    bool partlyOverlapsAnInput(Sample* const* inputs, Sample* const* outputs, VstInt32 frames) const
    {
        for (int o = 0; o < numOutputs; ++o)
            for (int i = 0; i < numInputs; ++i)
                if (partlyOverlap<Sample>(outputs[o], inputs[i], frames))
                    return true;
        return false;
    }

    const int numInputs;
    const int numOutputs;
    const bool oversized;
    Scratch<float> floatScratch;
    Scratch<double> doubleScratch;

public:
    // 1 or 2 when calls can take the direct path, else 0.
    int directChannels() const { return ownProcessing.numChannels; }

private:
    // The block size the host last announced, held to 0..largestInputCopy (host's thread).
    int announcedBlock = 0;
    // Written by effSetBypass on any thread, read by the audio thread. Relaxed: only the value counts.
    std::atomic<bool> hostBypass{false};
    // What the wrapper was last told. Audio thread only.
    bool appliedBypass = false;
    // Written by effMainsChanged on the host's thread, read by the audio thread.
    std::atomic<Playback> playback{Playback::neverResumed};
    // Counts effMainsChanged calls (host's thread); primedAt is the count at the wrapper's last
    // process call (audio thread). The direct path waits until the wrapper has processed since.
    std::atomic<std::uint32_t> playbackChanges{0};
    std::uint32_t primedAt = ~std::uint32_t{0};
    DirectProcessing ownProcessing; // empty when the wrapper takes every call
};
} // namespace

void* installEntryGuard(void* effect, DirectProcessing direct)
{
    if (effect == nullptr)
        return nullptr;
    auto& host = *static_cast<AEffect*>(effect);
    EntryGuard* guard = nullptr;
    try
    {
        guard = new EntryGuard(host, direct);
    }
    catch (const std::bad_alloc&)
    {
        host.dispatcher(&host, effClose, 0, 0, nullptr, 0.0f);
        return nullptr;
    }
    host.object = guard;
    host.dispatcher = &EntryGuard::dispatcher;
    host.setParameter = &EntryGuard::setParameter;
    host.getParameter = &EntryGuard::getParameter;
    if (host.processReplacing != nullptr)
        host.processReplacing = guard->directChannels() == 2   ? &EntryGuard::processReplacingDirect<2>
                                : guard->directChannels() == 1 ? &EntryGuard::processReplacingDirect<1>
                                                               : &EntryGuard::processReplacing;
    if (host.processDoubleReplacing != nullptr)
        host.processDoubleReplacing = &EntryGuard::processDoubleReplacing;
    // The accumulating process call, the interface's old form, is one the wrapper leaves null.
    return effect;
}
} // namespace dovrik
