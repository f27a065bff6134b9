#include "ClapPlugin.h"

#include "ClapEditor.h"
#include "EditorLink.h"
#include "HostLimits.h"
#include "ParameterTable.h"
#include "PluginCore.h"
#include "Presets.h"
#include "SavedState.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dovrik::clap_format
{
namespace
{
// The six parameters and, after them, the key input's Sidechain switch.
constexpr int numClapParameters = numParameters + 1;

const ParameterInfo& infoFor(int index)
{
    return index == sidechainIndex ? sidechainSwitch : parameterTable[static_cast<std::size_t>(index)];
}

constexpr std::uint32_t parameterFlags(int index)
{
    return index == bypassIndex ? CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS
           : index == sidechainIndex ? CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED
                                     : CLAP_PARAM_IS_AUTOMATABLE;
}

// A saved state is a few hundred bytes; a stream that runs on past the longest the reader takes is
// not one of ours.
constexpr std::size_t maxStreamBytes = maxStateBytes;

// The parameters' CLAP ids: 100 + the parameter table's index (Ratio 100, Threshold 101, Attack 102,
// Release 103, Makeup Gain 104, Bypass 105), and 106 for the Sidechain switch. Their values are host values
// 0..1, the VST 2.4 and VST3 builds' scale, which a host's linear slider spreads over each parameter's
// mapping. The 1.0.x builds used ids 0 to 5 for native values (a ratio slider linear from 1:60 to 60:1): new
// ids make a host drop automation recorded on that scale instead of replaying it on this one. Saved states
// hold native values, so they load as before.
constexpr clap_id firstParameterId = 100;

constexpr clap_id idOf(int index)
{
    return firstParameterId + static_cast<clap_id>(index);
}

// The parameter table's index for a CLAP id, or -1 for an id that is none of ours.
constexpr int indexOf(clap_id id)
{
    return id >= firstParameterId && id - firstParameterId < static_cast<clap_id>(numClapParameters)
               ? static_cast<int>(id - firstParameterId)
               : -1;
}

// A host's double as the core's float host value: a finite one is held near 0..1 first, so that one
// beyond a float's range is held at the nearer end by the core and not taken for an infinity;
// NaN and the infinities go on as they are, for the core to drop.
float hostFloat(double value)
{
    return std::isfinite(value) ? static_cast<float>(std::clamp(value, -1.0, 2.0))
                                : static_cast<float>(value);
}

void copyText(const std::string& text, char* out, std::uint32_t capacity)
{
    const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

template <std::size_t N> void copyName(const char* name, char (&out)[N])
{
    std::strncpy(out, name, N - 1);
    out[N - 1] = '\0';
}

// A change the editor made, on its way from the message thread to the host's next process or flush.
struct EditorChange
{
    enum Kind : std::uint8_t
    {
        begin,
        value,
        end
    };
    Kind kind;
    std::uint8_t index;
    double hostValue;
};

// The plug-in instance: the core, and the editor's view of it (EditorLink) for the editor that the
// gui extension opens.
class Instance final : public EditorLink
{
public:
    Instance(const clap_host_t* hostToUse, const clap_plugin_descriptor_t* descriptor,
             const Identity& identityToUse)
        : host(hostToUse), identity(identityToUse), core(identityToUse),
          numChannels(static_cast<std::uint32_t>(identityToUse.numChannels))
    {
        pluginOffset.store(reinterpret_cast<std::intptr_t>(&clapPlugin) -
                               reinterpret_cast<std::intptr_t>(this),
                           std::memory_order_relaxed);
        clapPlugin.desc = descriptor;
        clapPlugin.plugin_data = this;
        clapPlugin.init = [](const clap_plugin_t* p)
        { return call(p, false, [](Instance& i) { return i.init(); }); };
        clapPlugin.destroy = destroy;
        clapPlugin.activate =
            [](const clap_plugin_t* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
        { return call(p, false, [=](Instance& i) { return i.activate(rate, minFrames, maxFrames); }); };
        clapPlugin.deactivate = [](const clap_plugin_t* p) { call(p, [](Instance& i) { i.deactivate(); }); };
        clapPlugin.start_processing = [](const clap_plugin_t* p)
        { return call(p, false, [](Instance& i) { return i.startProcessing(); }); };
        clapPlugin.stop_processing = [](const clap_plugin_t* p)
        { call(p, [](Instance& i) { i.processing = false; }); };
        clapPlugin.reset = [](const clap_plugin_t* p) { call(p, [](Instance& i) { i.reset(); }); };
        clapPlugin.process = processOf;
        clapPlugin.get_extension = [](const clap_plugin_t* p, const char* id)
        { return call(p, static_cast<const void*>(nullptr), [id](Instance& i) { return i.extension(id); }); };
        clapPlugin.on_main_thread = [](const clap_plugin_t*) {};
    }

    ~Instance() { editor.reset(); }

    const clap_plugin_t* plugin() const { return &clapPlugin; }

    // The instance behind a plug-in pointer, or null when it is not one of ours: ours point through
    // plugin_data at the instance that holds them. Compared as addresses, so a foreign pointer is
    // never used as an instance.
    static Instance* from(const clap_plugin_t* p)
    {
        if (p == nullptr || p->plugin_data == nullptr)
            return nullptr;
        const auto data = reinterpret_cast<std::uintptr_t>(p->plugin_data);
        if (data + static_cast<std::uintptr_t>(pluginOffset.load(std::memory_order_relaxed)) !=
            reinterpret_cast<std::uintptr_t>(p))
            return nullptr;
        return static_cast<Instance*>(p->plugin_data);
    }

    Editor* editorPart() const { return editor.get(); }

private:
    template <typename Result, typename Body>
    static Result call(const clap_plugin_t* p, Result failed, Body&& body)
    {
        auto* instance = from(p);
        if (instance == nullptr)
            return failed;
        try
        {
            return body(*instance);
        }
        catch (...)
        {
            return failed;
        }
    }

    template <typename Body> static void call(const clap_plugin_t* p, Body&& body)
    {
        if (auto* instance = from(p))
        {
            try
            {
                body(*instance);
            }
            catch (...)
            {
            }
        }
    }

    static void destroy(const clap_plugin_t* p) { delete from(p); }

    template <typename Extension> const Extension* hostExtension(const char* id) const
    {
        if (host->get_extension == nullptr)
            return nullptr;
        return static_cast<const Extension*>(host->get_extension(host, id));
    }

    bool init()
    {
        if (initialised)
            return false;
        initialised = true;
        hostParams = hostExtension<clap_host_params_t>(CLAP_EXT_PARAMS);
        if (hostParams != nullptr && (hostParams->rescan == nullptr || hostParams->request_flush == nullptr))
            hostParams = nullptr;
        hostState = hostExtension<clap_host_state_t>(CLAP_EXT_STATE);
        if (hostState != nullptr && hostState->mark_dirty == nullptr)
            hostState = nullptr;
        hostPresetLoad = hostExtension<clap_host_preset_load_t>(CLAP_EXT_PRESET_LOAD);
        if (hostPresetLoad == nullptr)
            hostPresetLoad = hostExtension<clap_host_preset_load_t>(CLAP_EXT_PRESET_LOAD_COMPAT);
        editor = std::make_unique<Editor>(*this, identity, host);
        return true;
    }

    bool activate(double rate, std::uint32_t, std::uint32_t maxFrames)
    {
        if (!initialised || active || !std::isfinite(rate) || rate < 1.0 || rate > 1.0e7)
            return false;
        core.prepare(rate, static_cast<int>(std::min<std::uint32_t>(maxFrames, 1u << 30)));
        active = true;
        return true;
    }

    void deactivate()
    {
        if (!active)
            return;
        processing = false;
        active = false;
    }

    bool startProcessing()
    {
        if (!active)
            return false;
        processing = true;
        return true;
    }

    void reset()
    {
        if (active)
            core.reset();
    }

    const void* extension(const char* id) const
    {
        if (id == nullptr)
            return nullptr;
        if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
            return &audioPorts;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
            return &params;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0)
            return &state;
        if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
            return &latency;
        if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
            return &presetLoad;
        if (editor != nullptr)
            return editor->extension(id);
        return nullptr;
    }

    // Audio ports: one main port each way, the deliverable's channels, processed in place.
    // Audio ports: one main port each way, the deliverable's channels, processed in place; and a
    // second input, the key ("Sidechain"), which is never processed in place.
    static std::uint32_t portCount(const clap_plugin_t* p, bool isInput)
    {
        return from(p) != nullptr ? (isInput ? 2 : 1) : 0;
    }

    static bool portInfo(const clap_plugin_t* p, std::uint32_t index, bool isInput,
                         clap_audio_port_info_t* info)
    {
        auto* instance = from(p);
        if (instance == nullptr || index >= portCount(p, isInput) || info == nullptr)
            return false;
        *info = {};
        info->id = index;
        copyName(index == 1 ? "Sidechain" : isInput ? "Input" : "Output", info->name);
        info->flags = index == 0 ? std::uint32_t{CLAP_AUDIO_PORT_IS_MAIN} : std::uint32_t{0};
        info->channel_count = instance->numChannels;
        info->port_type = instance->numChannels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
        info->in_place_pair = index == 0 ? 0 : CLAP_INVALID_ID;
        return true;
    }

    static constexpr clap_plugin_audio_ports_t audioPorts{portCount, portInfo};

    // Parameters: ids 100 to 105 (idOf), host values 0..1 with the VST 2.4 build's texts.
    static std::uint32_t paramCount(const clap_plugin_t* p)
    {
        return from(p) != nullptr ? numClapParameters : 0;
    }

    static bool paramInfo(const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info)
    {
        if (from(p) == nullptr || index >= static_cast<std::uint32_t>(numClapParameters) || info == nullptr)
            return false;
        const auto& entry = infoFor(static_cast<int>(index));
        *info = {};
        info->id = idOf(entry.index);
        info->flags = parameterFlags(entry.index);
        copyName(entry.name, info->name);
        info->min_value = 0.0;
        info->max_value = 1.0;
        info->default_value = entry.toNormalised(entry.defaultNative);
        return true;
    }

    static bool paramValue(const clap_plugin_t* p, clap_id id, double* out)
    {
        auto* instance = from(p);
        const int index = indexOf(id);
        if (instance == nullptr || index < 0 || out == nullptr)
            return false;
        *out = instance->hostValueOf(index);
        return true;
    }

    float hostValueOf(int index) const
    {
        return index == sidechainIndex ? core.sidechainHostValue() : core.hostValue(index);
    }
    bool setHostValueOf(int index, float value)
    {
        return index == sidechainIndex ? core.setSidechainHostValue(value) : core.setHostValue(index, value);
    }

    // The VST 2.4 build's text for the same host value; no value (NaN, an infinity) has none.
    static bool valueToText(const clap_plugin_t* p, clap_id id, double value, char* out,
                            std::uint32_t capacity)
    {
        const int index = indexOf(id);
        if (from(p) == nullptr || index < 0 || out == nullptr || capacity == 0)
            return false;
        const float host = hostFloat(value);
        if (!isValue(host))
            return false;
        try
        {
            const auto& entry = infoFor(index);
            copyText(entry.text(entry.fromNormalised(heldHostValue(host))), out, capacity);
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    // The host value the VST 2.4 build takes for the same typed text: the forms its parser reads, a
    // ratio only when positive, held to the range and then to 0..1, so that a value typed into
    // either build sounds the same.
    static bool textToValue(const clap_plugin_t* p, clap_id id, const char* text, double* out)
    {
        const int index = indexOf(id);
        if (from(p) == nullptr || index < 0 || text == nullptr || out == nullptr)
            return false;
        try
        {
            const auto& entry = infoFor(index);
            const auto parsed = entry.parse(std::string_view(text, ::strnlen(text, 4096)));
            if (!parsed || (entry.index == ratioIndex && !(*parsed > 0.0f)))
                return false;
            *out = heldHostValue(entry.toNormalised(entry.range.clamp(*parsed)));
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    static void flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        auto* instance = from(p);
        if (instance == nullptr)
            return;
        const std::uint32_t count = eventCount(in);
        for (std::uint32_t i = 0; i < count; ++i)
            instance->applyEvent(in->get(in, i));
        instance->sendEditorChanges(out);
    }

    static constexpr clap_plugin_params_t params{paramCount,  paramInfo,   paramValue,
                                                 valueToText, textToValue, flush};

    // Audio thread (and main thread from flush). The events read of the host's list: at most the
    // number every format reads (HostLimits.h), whatever the host claims; the rest are ignored.
    static std::uint32_t eventCount(const clap_input_events_t* in)
    {
        if (in == nullptr || in->size == nullptr || in->get == nullptr)
            return 0;
        return std::min(in->size(in), host_limits::maxEventsPerCall);
    }

    // Audio thread (and main thread from flush).
    void applyEvent(const clap_event_header_t* event)
    {
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value_t))
            return;
        const auto* change = reinterpret_cast<const clap_event_param_value_t*>(event);
        const int index = indexOf(change->param_id);
        if (index >= 0 && setHostValueOf(index, hostFloat(change->value)))
            notifyEditor();
    }

    // Audio thread.
    static clap_process_status processOf(const clap_plugin_t* p, const clap_process_t* process)
    {
        auto* instance = from(p);
        if (instance == nullptr || process == nullptr || !instance->active)
            return CLAP_PROCESS_ERROR;
        return instance->numChannels == 2 ? instance->processBlock<2>(*process)
                                          : instance->processBlock<1>(*process);
    }

    // The first channel count runs of the port's 32-bit buffers, or false when any is missing.
    template <std::uint32_t N>
    static bool channelsOf(const clap_audio_buffer_t* buffers, std::uint32_t count, float** runs)
    {
        if (buffers == nullptr || count == 0 || buffers->data32 == nullptr || buffers->channel_count < N)
            return false;
        for (std::uint32_t c = 0; c < N; ++c)
            if ((runs[c] = buffers->data32[c]) == nullptr)
                return false;
        return true;
    }

    // Audio thread. Events apply at their sample offsets; an offset earlier than one before it, or
    // past the block, counts as the earliest later point. The block's pieces between them read the
    // inputs as the host handed them over, even where an output overlaps an input (the core's
    // blockInputs); a block whose buffers are missing, or which overlaps beyond the prepared
    // scratch, is refused: silence and CLAP_PROCESS_ERROR, its events applied all the same.
    template <std::uint32_t N> clap_process_status processBlock(const clap_process_t& process)
    {
        const std::uint32_t eventsIn = eventCount(process.in_events);
        const std::uint32_t frames = process.frames_count;

        float* inputs[2] = {};
        float* outputs[2] = {};
        const bool haveOutputs = channelsOf<N>(process.audio_outputs, process.audio_outputs_count, outputs);
        const bool haveInputs = channelsOf<N>(process.audio_inputs, process.audio_inputs_count, inputs);
        // The key: the second input port's runs, when the host hands them over (at most two read).
        const float* const* key = nullptr;
        int keyChannels = 0;
        if (process.audio_inputs != nullptr && process.audio_inputs_count >= 2 &&
            process.audio_inputs[1].data32 != nullptr && process.audio_inputs[1].channel_count > 0)
        {
            key = process.audio_inputs[1].data32;
            keyChannels = static_cast<int>(std::min<std::uint32_t>(process.audio_inputs[1].channel_count, 2));
        }
        if (haveOutputs && haveInputs && eventsIn == 0 && frames <= maxRun)
        {
            // The common call: no events, one run.
            const bool done = core.process(inputs, outputs, static_cast<int>(frames), key, keyChannels);
            sendEditorChanges(process.out_events);
            return done ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
        }

        const float* const* reads = haveOutputs && haveInputs && frames <= maxRun
                                        ? core.blockInputs(inputs, outputs, static_cast<int>(frames))
                                        : nullptr;
        // Longer blocks than a run are processed as they lie, which only separate runs allow.
        if (haveOutputs && haveInputs && frames > maxRun && separate<N>(inputs, outputs, frames))
            reads = inputs;
        const bool usable = reads != nullptr;
        if (usable && frames <= maxRun)
            key = core.blockKey(key, keyChannels, outputs, static_cast<int>(frames));
        std::uint32_t done = 0;
        for (std::uint32_t e = 0; e < eventsIn; ++e)
        {
            const clap_event_header_t* event = process.in_events->get(process.in_events, e);
            if (event == nullptr)
                continue;
            const std::uint32_t at = std::min(std::max(event->time, done), frames);
            if (usable && at > done)
            {
                runCore<N>(reads, outputs, key, keyChannels, done, at - done);
                done = at;
            }
            applyEvent(event);
        }
        if (usable && done < frames)
            runCore<N>(reads, outputs, key, keyChannels, done, frames - done);
        sendEditorChanges(process.out_events);

        if (usable)
            return CLAP_PROCESS_CONTINUE;
        if (haveOutputs)
            for (std::uint32_t c = 0; c < N; ++c)
                std::fill_n(outputs[c], frames, 0.0f);
        return CLAP_PROCESS_ERROR;
    }

    // Each output run is its input's or overlaps no input run.
    template <std::uint32_t N>
    static bool separate(const float* const* inputs, float* const* outputs, std::uint32_t n)
    {
        for (std::uint32_t o = 0; o < N; ++o)
            for (std::uint32_t c = 0; c < N; ++c)
            {
                const auto out = reinterpret_cast<std::uintptr_t>(outputs[o]);
                const auto in = reinterpret_cast<std::uintptr_t>(inputs[c]);
                if (o == c && out == in)
                    continue;
                const std::uintptr_t bytes = std::uintptr_t{n} * sizeof(float);
                if (out < in + bytes && in < out + bytes)
                    return false;
            }
        return true;
    }

    // Runs of at most a million samples, so the core's int count never wraps.
    static constexpr std::uint32_t maxRun = 1u << 20;

    // Audio thread.
    template <std::uint32_t N>
    void runCore(const float* const* inputs, float* const* outputs, const float* const* key, int keyChannels,
                 std::uint32_t offset, std::uint32_t n)
    {
        while (n > 0)
        {
            const std::uint32_t len = std::min(n, maxRun);
            const float* in[2] = {inputs[0] + offset, N == 2 ? inputs[1] + offset : nullptr};
            float* out[2] = {outputs[0] + offset, N == 2 ? outputs[1] + offset : nullptr};
            const float* pieceKey[2]{};
            for (int c = 0; key != nullptr && c < keyChannels; ++c)
                pieceKey[c] = key[c] != nullptr ? key[c] + offset : nullptr;
            core.process(in, out, static_cast<int>(len), key != nullptr ? pieceKey : nullptr, keyChannels);
            offset += len;
            n -= len;
        }
    }

    // The editor's changes as the host's events. Audio thread, or main thread from flush; never both
    // at once. A change the host does not take now waits for the next call.
    void sendEditorChanges(const clap_output_events_t* out)
    {
        if (changes.getNumReady() == 0 && lostValues.load(std::memory_order_relaxed) == 0)
            return;
        if (out == nullptr || out->try_push == nullptr)
            return;
        while (true)
        {
            int start1, size1, start2, size2;
            changes.prepareToRead(1, start1, size1, start2, size2);
            if (size1 == 0)
                break;
            const EditorChange& change = changeSlots[static_cast<std::size_t>(start1)];
            if (!pushChange(out, change))
                break;
            changes.finishedRead(1);
        }
        const std::uint32_t lost = lostValues.exchange(0, std::memory_order_acquire);
        for (int index = 0; index < numClapParameters; ++index)
            if ((lost >> index) & 1u)
                if (!pushChange(out,
                                {EditorChange::value, static_cast<std::uint8_t>(index), hostValueOf(index)}))
                    lostValues.fetch_or(1u << index, std::memory_order_release);
    }

    static bool pushChange(const clap_output_events_t* out, const EditorChange& change)
    {
        if (change.kind == EditorChange::value)
        {
            clap_event_param_value_t event{};
            event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE,
                            CLAP_EVENT_IS_LIVE};
            event.param_id = idOf(change.index);
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = change.hostValue;
            return out->try_push(out, &event.header);
        }
        clap_event_param_gesture_t event{};
        event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID,
                        change.kind == EditorChange::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                           : CLAP_EVENT_PARAM_GESTURE_END,
                        CLAP_EVENT_IS_LIVE};
        event.param_id = idOf(change.index);
        return out->try_push(out, &event.header);
    }

    // Message thread: the editor's changes, queued for the host.
    void queueChange(EditorChange change)
    {
        int start1, size1, start2, size2;
        changes.prepareToWrite(1, start1, size1, start2, size2);
        if (size1 > 0)
        {
            changeSlots[static_cast<std::size_t>(start1)] = change;
            changes.finishedWrite(1);
        }
        else if (change.kind == EditorChange::value)
        {
            lostValues.fetch_or(1u << change.index, std::memory_order_release);
        }
        if (hostParams != nullptr)
            hostParams->request_flush(host);
        if (change.kind == EditorChange::value && hostState != nullptr)
            hostState->mark_dirty(host);
    }

    // EditorLink, the editor's view of the core. Message thread, but for the plain loads.
    float getControl(int index) const override { return core.nativeValue(index); }
    float getMeter(int index) const override { return core.meter(index); }
    bool isBypassed() const override { return core.isBypassed(); }

    // The editor's native value, run as its host value runs (as a host parameter's
    // setValueNotifyingHost runs it in the other formats), and that host value sent to the host.
    void setNativeValue(int index, float nativeValue) override
    {
        if (index < 0 || index >= numControls)
            return;
        core.storeNativeValue(index, nativeValue);
        if (core.setHostValue(index, core.hostValue(index)))
            notifyEditor();
        queueChange({EditorChange::value, static_cast<std::uint8_t>(index), core.hostValue(index)});
    }

    void setBypassNotifyingHost(bool on) override
    {
        core.setBypass(on);
        queueChange({EditorChange::value, static_cast<std::uint8_t>(bypassIndex), on ? 1.0 : 0.0});
    }

    bool hasSidechain() const override { return true; }
    bool isSidechainOn() const override { return core.isSidechainOn(); }
    void setSidechainNotifyingHost(bool on) override
    {
        core.setSidechain(on);
        queueChange({EditorChange::value, static_cast<std::uint8_t>(sidechainIndex), on ? 1.0 : 0.0});
    }
    bool keyArriving() const override { return core.keyArriving(); }

    void beginGesture(int index) override
    {
        if (index >= 0 && index < numClapParameters)
            queueChange({EditorChange::begin, static_cast<std::uint8_t>(index), 0.0});
    }

    void endGesture(int index) override
    {
        if (index >= 0 && index < numClapParameters)
            queueChange({EditorChange::end, static_cast<std::uint8_t>(index), 0.0});
    }

    void attachChangeFlag(std::atomic<std::int32_t>* flag) override { changeFlag.store(flag); }

    void detachChangeFlag() override
    {
        changeFlag.store(nullptr);
        // A notifier that counted itself in before the store may still hold the old flag.
        while (notifiersInside.load() != 0)
            std::this_thread::yield();
    }

    // A change the host made (an event, a loaded state) raises the open editor's flag. Any thread;
    // the audio thread never waits here.
    void notifyEditor()
    {
        notifiersInside.fetch_add(1);
        if (auto* flag = changeFlag.load())
            flag->exchange(1);
        notifiersInside.fetch_sub(1);
    }

    // State: the saved-state chunk of every format, as the stream's bytes.
    static bool saveState(const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        return call(p, false, [stream](Instance& i) { return i.save(stream); });
    }

    bool save(const clap_ostream_t* stream) const
    {
        if (stream == nullptr || stream->write == nullptr)
            return false;
        const std::vector<char> chunk = core.saveState();
        const char* bytes = chunk.data();
        std::uint64_t left = chunk.size();
        while (left > 0)
        {
            const std::int64_t written = stream->write(stream, bytes, left);
            if (written <= 0 || static_cast<std::uint64_t>(written) > left)
                return false;
            bytes += written;
            left -= static_cast<std::uint64_t>(written);
        }
        return true;
    }

    static bool loadState(const clap_plugin_t* p, const clap_istream_t* stream)
    {
        return call(p, false, [stream](Instance& i) { return i.load(stream); });
    }

    bool load(const clap_istream_t* stream)
    {
        if (stream == nullptr || stream->read == nullptr)
            return false;
        std::vector<char> chunk;
        std::array<char, 4096> part;
        while (true)
        {
            const std::int64_t got = stream->read(stream, part.data(), part.size());
            if (got == 0)
                break;
            if (got < 0 || static_cast<std::uint64_t>(got) > part.size() ||
                chunk.size() + static_cast<std::size_t>(got) > maxStreamBytes)
                return false;
            chunk.insert(chunk.end(), part.data(), part.data() + got);
        }
        if (!core.loadState(chunk.data(), chunk.size()))
            return false;
        notifyEditor();
        if (hostParams != nullptr)
            hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
        return true;
    }

    static constexpr clap_plugin_state_t state{saveState, loadState};

    // Preset load: the factory presets the plug-in carries (location kind PLUGIN, no location), by
    // the name the preset-discovery provider gave as the load key. The five compressor controls
    // change at once, Bypass keeps its value; the host hears of it as one rescan of the values.
    // Main thread.
    static bool presetFromLocation(const clap_plugin_t* p, std::uint32_t kind, const char* location,
                                   const char* key)
    {
        return call(p, false, [=](Instance& i) { return i.loadPreset(kind, location, key); });
    }

    bool loadPreset(std::uint32_t kind, const char* location, const char* key)
    {
        const auto index =
            kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr && key != nullptr
                ? findFactoryPreset(std::string_view(key, ::strnlen(key, CLAP_NAME_SIZE)))
                : std::nullopt;
        if (!index)
        {
            if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
                hostPresetLoad->on_error(host, kind, location, key, 0, "no such factory preset");
            return false;
        }
        if (core.applyControls(factoryPresets[static_cast<std::size_t>(*index)].controls))
        {
            notifyEditor();
            if (hostParams != nullptr)
                hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
            if (hostState != nullptr)
                hostState->mark_dirty(host);
        }
        if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr)
            hostPresetLoad->loaded(host, kind, location, key);
        return true;
    }

    static constexpr clap_plugin_preset_load_t presetLoad{presetFromLocation};

    static std::uint32_t latencyOf(const clap_plugin_t*) { return 0; }

    static constexpr clap_plugin_latency_t latency{latencyOf};

    // Where clapPlugin lies inside an instance: the same for every instance, written by each.
    static inline std::atomic<std::intptr_t> pluginOffset{0};
    clap_plugin_t clapPlugin{};
    const clap_host_t* const host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_preset_load_t* hostPresetLoad = nullptr;
    const Identity& identity;
    PluginCore core;
    const std::uint32_t numChannels;
    // Made by init, gone first: it holds the framework and, while open, the editor, which sees the
    // instance through EditorLink.
    std::unique_ptr<Editor> editor;

    // The lifecycle, as the host drives it: main thread; processing on the audio thread too.
    bool initialised = false;
    bool active = false;
    bool processing = false;

    // Editor changes: written by the message thread, read by process or flush.
    static constexpr int maxQueuedChanges = 1024;
    juce::AbstractFifo changes{maxQueuedChanges};
    std::array<EditorChange, maxQueuedChanges> changeSlots{};
    // Value changes that found the queue full, one bit per parameter, sent as the current values at
    // the next chance: set by the message thread, cleared by process or flush.
    std::atomic<std::uint32_t> lostValues{0};

    // The open editor's change flag, or null, and the notifiers that may be touching it (see
    // detachChangeFlag).
    std::atomic<std::atomic<std::int32_t>*> changeFlag{nullptr};
    std::atomic<int> notifiersInside{0};
};
} // namespace

#if defined(_WIN32)
void setModuleHandle(void* module)
{
    juce::Process::setCurrentModuleInstanceHandle(module);
}
#endif

Editor* editorOf(const clap_plugin_t* plugin)
{
    auto* instance = Instance::from(plugin);
    return instance != nullptr ? instance->editorPart() : nullptr;
}

const clap_plugin_t* createPlugin(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor,
                                  const Identity& identity)
{
    if (host == nullptr || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    try
    {
        return (new Instance(host, descriptor, identity))->plugin();
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace dovrik::clap_format
