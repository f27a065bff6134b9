#include "Lv2Plugin.h"

#include "Lv2StateText.h"
#include "NoDenormals.h"
#include "ParameterTable.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace dovrik::lv2
{
namespace
{
#if defined(DOVRIK_HAS_NO_DENORMALS)
using dovrik::NoDenormals;
#else
struct NoDenormals
{
};
#endif

// Hosts hand over arrays of their own making: a list without its terminator ends here.
constexpr int maxListEntries = 256;

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    if (features == nullptr)
        return nullptr;
    for (int i = 0; i < maxListEntries && features[i] != nullptr; ++i)
        if (features[i]->URI != nullptr && std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    return nullptr;
}

// The announced maximum block length, or 0 when there is none that is a usable count.
std::uint32_t announcedMaxBlock(const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    if (options == nullptr || map == nullptr)
        return 0;
    const LV2_URID key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    const LV2_URID longType = map->map(map->handle, LV2_ATOM__Long);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    const LV2_URID doubleType = map->map(map->handle, LV2_ATOM__Double);
    for (int i = 0; i < maxListEntries && (options[i].key != 0 || options[i].value != nullptr); ++i)
    {
        const auto& option = options[i];
        if (option.key != key || option.value == nullptr)
            continue;
        double value = std::numeric_limits<double>::quiet_NaN();
        if (option.type == intType && option.size == sizeof(std::int32_t))
            value = static_cast<double>(*static_cast<const std::int32_t*>(option.value));
        else if (option.type == longType && option.size == sizeof(std::int64_t))
            value = static_cast<double>(*static_cast<const std::int64_t*>(option.value));
        else if (option.type == floatType && option.size == sizeof(float))
            value = static_cast<double>(*static_cast<const float*>(option.value));
        else if (option.type == doubleType && option.size == sizeof(double))
            value = *static_cast<const double*>(option.value);
        // NaN, zero, negative and anything beyond a 32-bit count announce nothing usable.
        if (value >= 1.0 && value <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::uint32_t>(value);
        return 0;
    }
    return 0;
}

bool overlaps(const float* a, const float* b, std::uint32_t n)
{
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}
} // namespace

Plugin* Plugin::create(const Identity& identity, double sampleRate, const LV2_Feature* const* features)
{
    // The compressor's time constants need a positive finite rate it can store as an int.
    if (!(sampleRate >= 1.0 && sampleRate <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return nullptr;
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    if (map != nullptr && map->map == nullptr)
        map = nullptr;
    const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    try
    {
        return new Plugin(identity, sampleRate, map, announcedMaxBlock(options, map));
    }
    catch (...)
    {
        return nullptr;
    }
}

Plugin::Plugin(const Identity& identityToUse, double sampleRate, const LV2_URID_Map* mapToUse,
               std::uint32_t maxBlockToUse)
    : layout{identityToUse.numChannels}, identity(identityToUse), map(mapToUse), maxBlock(maxBlockToUse),
      compressor(
          std::make_unique<dovrik_compressor::Compressor_wrapper>(48000.0f, identityToUse.numChannels)),
      blockProcessor(std::make_unique<BlockProcessor>(*compressor, identityToUse.numChannels))
{
    // Until the host connects them, the ports hold the defaults the turtle gives.
    for (const auto& info : parameterTable)
        unconnected[static_cast<std::size_t>(info.index)] = info.defaultNative;
    unconnected[numParameters] = 1.0f;
    for (std::size_t i = 0; i < numControlPorts; ++i)
        controlPorts[i] = &unconnected[i];
    // A value no port holds, so that the first run applies every port.
    seen.fill(0x7fc0dead);
    for (int i = 0; i < PortLayout::numMeters; ++i)
        meterSources[static_cast<std::size_t>(i)] = compressor->ui.meters.at(static_cast<std::size_t>(i));
    // As the VST 2.4 build's prepareToPlay: the rate as a float, stored truncated, and only when it
    // differs from the one the compressor was made with.
    const float rate = static_cast<float>(sampleRate);
    if (std::fabs(rate - static_cast<float>(compressor->sampleRate)) >= 1.0f)
        compressor->sampleRate = static_cast<int>(rate);
    compressor->reinit();
    if (map != nullptr)
    {
        stateKeyUrid = map->map(map->handle, stateKey(identity).c_str());
        legacyStateKeyUrid = map->map(map->handle, legacyStateKey(identity).c_str());
        stringUrid = map->map(map->handle, LV2_ATOM__String);
    }
}

void Plugin::connect(std::uint32_t port, void* data)
{
    const auto channels = static_cast<std::uint32_t>(layout.channels);
    if (port < channels)
        inputs[port] = static_cast<const float*>(data);
    else if (port < 2 * channels)
        outputs[port - channels] = static_cast<float*>(data);
    else if (port >= layout.parameter(0) && port <= layout.enabled())
    {
        // A port the host took away keeps the value it had last.
        const std::size_t index = port - layout.parameter(0);
        if (data == nullptr)
        {
            unconnected[index] = *controlPorts[index];
            controlPorts[index] = &unconnected[index];
        }
        else
        {
            controlPorts[index] = static_cast<const float*>(data);
        }
    }
    else if (port >= layout.meter(0) && port < layout.count())
        meterPorts[port - layout.meter(0)] = static_cast<float*>(data);
}

void Plugin::activate()
{
    compressor->reinit();
}

void Plugin::readControls()
{
    // The usual call: no port changed since the last. One pass over the bits, no branch per port.
    std::uint32_t changed = 0;
    for (std::size_t i = 0; i < numControlPorts; ++i)
        changed |= std::bit_cast<std::uint32_t>(*controlPorts[i]) ^ seen[i];
    if (changed == 0 && !keepRestored.load(std::memory_order_relaxed))
        return;
    applyControls();
}

void Plugin::applyControls()
{
    std::array<float, numControlPorts> values;
    for (std::size_t i = 0; i < numControlPorts; ++i)
        values[i] = *controlPorts[i];
    const auto last = seen;
    for (std::size_t i = 0; i < numControlPorts; ++i)
        seen[i] = std::bit_cast<std::uint32_t>(values[i]);
    // After a state of the 1.0.1 build, the ports as they are now are no change.
    if (keepRestored.exchange(false, std::memory_order_acquire))
        return;

    for (int i = 0; i < numControls; ++i)
    {
        const float value = values[static_cast<std::size_t>(i)];
        if (std::bit_cast<std::uint32_t>(value) == last[static_cast<std::size_t>(i)] || std::isnan(value))
            continue; // unchanged, or no value: keep the one that runs
        // The native value the VST 2.4 build runs at this setting: through its host value.
        const auto& info = parameterTable[static_cast<std::size_t>(i)];
        const float hostValue = std::clamp(info.toNormalised(info.range.clamp(value)), 0.0f, 1.0f);
        compressor->setControl(i, info.fromNormalised(hostValue));
    }
    const float bypassValue = values[bypassIndex];
    if (std::bit_cast<std::uint32_t>(bypassValue) != last[bypassIndex] && !std::isnan(bypassValue))
        bypassSwitch.store(bypassValue >= 0.5f, std::memory_order_relaxed);
    const float enabledValue = values[numParameters];
    if (!std::isnan(enabledValue))
        hostBypass = enabledValue < 0.5f;
    bypass.store(bypassSwitch.load(std::memory_order_relaxed) || hostBypass, std::memory_order_relaxed);
}

bool Plugin::outputsOverlapOtherInputs(std::uint32_t n) const
{
    for (int out = 0; out < layout.channels; ++out)
        for (int in = 0; in < layout.channels; ++in)
        {
            const float* input = inputs[static_cast<std::size_t>(in)];
            const float* output = outputs[static_cast<std::size_t>(out)];
            if (overlaps(input, output, n) && !(in == out && input == output))
                return true;
        }
    return false;
}

void Plugin::processAudio(std::uint32_t n)
{
    const std::size_t channels = static_cast<std::size_t>(layout.channels);
    bool connected = true;
    for (std::size_t c = 0; c < channels; ++c)
        connected = connected && inputs[c] != nullptr && outputs[c] != nullptr;
    if (!connected)
    {
        // Nothing to compress: silence wherever there is somewhere to write it.
        for (std::size_t c = 0; c < channels; ++c)
            if (outputs[c] != nullptr)
                std::fill_n(outputs[c], n, 0.0f);
        return;
    }

    const bool copyInputs = outputsOverlapOtherInputs(n);
    const NoDenormals noDenormals;
    for (std::uint32_t done = 0; done < n;)
    {
        const int length = static_cast<int>(std::min<std::uint32_t>(n - done, maxSubBlock));
        const float* in[2]{};
        float* out[2]{};
        for (std::size_t c = 0; c < channels; ++c)
        {
            out[c] = outputs[c] + done;
            in[c] = inputs[c] + done;
            if (copyInputs)
            {
                std::copy_n(in[c], length, scratch[c]);
                in[c] = scratch[c];
            }
        }
        blockProcessor->processBlock(in, out, length, bypass);
        done += static_cast<std::uint32_t>(length);
    }
}

void Plugin::run(std::uint32_t n)
{
    readControls();
    // More than the host announced breaks its own promise about its buffers: what lies past the
    // maximum is not touched.
    if (maxBlock != 0 && n > maxBlock)
        n = maxBlock;
    // The usual call: one sub-block, every port connected, each output its own input or apart from
    // both inputs. Everything else takes the careful way.
    const bool usual =
        n <= maxSubBlock && inputs[0] != nullptr && outputs[0] != nullptr &&
        (layout.channels == 1 ||
         (inputs[1] != nullptr && outputs[1] != nullptr && outputs[0] != outputs[1] &&
          !overlaps(inputs[1], outputs[0], n) && !overlaps(inputs[0], outputs[1], n) &&
          (inputs[0] == outputs[0] || !overlaps(inputs[0], outputs[0], n)) &&
          (inputs[1] == outputs[1] || !overlaps(inputs[1], outputs[1], n)))) &&
        (layout.channels == 2 || inputs[0] == outputs[0] || !overlaps(inputs[0], outputs[0], n));
    if (usual)
    {
        const NoDenormals noDenormals;
        blockProcessor->processBlock(inputs.data(), outputs.data(), static_cast<int>(n), bypass);
    }
    else
    {
        processAudio(n);
    }
    for (std::size_t i = 0; i < PortLayout::numMeters; ++i)
        if (float* port = meterPorts[i])
            *port = *meterSources[i];
}

SavedState Plugin::currentState() const
{
    SavedState state;
    for (int i = 0; i < numControls; ++i)
        state.controls[static_cast<std::size_t>(i)] = compressor->getControl(i);
    state.bypass = bypassSwitch.load(std::memory_order_relaxed);
    return state;
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (store == nullptr || map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    try
    {
        juce::MemoryBlock chunk;
        writeState(currentState(), chunk);
        const std::string text = encodeStateText(chunk.getData(), chunk.getSize());
        const auto status = store(handle, stateKeyUrid, text.c_str(), text.size() + 1, stringUrid,
                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        return status == LV2_STATE_SUCCESS ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (retrieve == nullptr || map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, stateKeyUrid, &size, &type, &flags);
    const bool legacy = data == nullptr;
    if (legacy)
        data = retrieve(handle, legacyStateKeyUrid, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringUrid)
        return LV2_STATE_ERR_BAD_TYPE;
    // A text of the longest chunk, its count, dot and terminator; anything longer is damaged.
    if (size > maxStateBytes * 2 + 8)
        return LV2_STATE_ERR_UNKNOWN;
    const auto bytes = decodeStateText(std::string_view(static_cast<const char*>(data), size));
    if (!bytes || bytes->empty())
        return LV2_STATE_ERR_UNKNOWN;
    try
    {
        const auto state = readState(bytes->data(), static_cast<int>(bytes->size()), currentState());
        if (!state)
            return LV2_STATE_ERR_UNKNOWN; // damaged or foreign: keep what runs
        for (int i = 0; i < numControls; ++i)
            compressor->setControlDirect(i, state->controls[static_cast<std::size_t>(i)]);
        bypassSwitch.store(state->bypass, std::memory_order_relaxed);
        bypass.store(state->bypass || hostBypass, std::memory_order_relaxed);
        // The current build's states come with the port values; the 1.0.1 build's never do.
        keepRestored.store(legacy, std::memory_order_release);
        return LV2_STATE_SUCCESS;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}
} // namespace dovrik::lv2
