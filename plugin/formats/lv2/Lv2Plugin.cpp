#include "Lv2Plugin.h"

#include "Lv2StateText.h"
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
      core(identityToUse)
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
        meterSources[static_cast<std::size_t>(i)] = core.meterSource(i);
    core.prepare(sampleRate, static_cast<int>(std::min<std::uint32_t>(maxBlock, 1u << 30)));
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
    else if (port >= layout.meter(0) && port < layout.meter(PortLayout::numMeters))
        meterPorts[port - layout.meter(0)] = static_cast<float*>(data);
    else if (port >= layout.keyIn(0) && port < layout.sidechain())
        keys[port - layout.keyIn(0)] = static_cast<const float*>(data);
    else if (port == layout.sidechain())
    {
        if (data == nullptr)
        {
            sidechainUnconnected = *sidechainPort;
            sidechainPort = &sidechainUnconnected;
        }
        else
        {
            sidechainPort = static_cast<const float*>(data);
        }
    }
    else if (port == layout.keyArriving())
        keyArrivingPort = static_cast<float*>(data);
}

void Plugin::activate()
{
    core.reset();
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

    // A port whose bits did not change is no change, so the setting the host left runs on.
    for (int i = 0; i < numParameters; ++i)
        if (std::bit_cast<std::uint32_t>(values[static_cast<std::size_t>(i)]) !=
            last[static_cast<std::size_t>(i)])
            core.setNativeValue(i, values[static_cast<std::size_t>(i)]);
    const float enabledValue = values[numParameters];
    if (isValue(enabledValue))
        core.setHostBypass(enabledValue < 0.5f);
}

void Plugin::run(std::uint32_t n)
{
    readControls();
    // More than the host announced breaks its own promise about its buffers: what lies past the
    // maximum is not touched.
    if (maxBlock != 0 && n > maxBlock)
        n = maxBlock;
    // The Sidechain switch as the host's port holds it, applied when its bits change (a state
    // restored in between holds until then).
    const float sidechainValue = *sidechainPort;
    if (std::bit_cast<std::uint32_t>(sidechainValue) != sidechainSeen)
    {
        sidechainSeen = std::bit_cast<std::uint32_t>(sidechainValue);
        core.setSidechainHostValue(sidechainValue);
    }
    const int frames = static_cast<int>(std::min<std::uint32_t>(n, 1u << 30));
    if (!core.isSidechainOn())
    {
        // The usual call: the key is not listened to, and none arrives as far as the editor goes.
        core.process(inputs.data(), outputs.data(), frames);
        if (keyArrivingPort != nullptr)
            *keyArrivingPort = 0.0f;
    }
    else
    {
        // A key on one of the stereo build's two ports is a mono key, which feeds both channels, as
        // a key of one channel does in every format.
        const float* key[2] = {keys[0], keys[1]};
        int keyChannels = layout.channels;
        if (layout.channels == 2 && (keys[0] == nullptr) != (keys[1] == nullptr))
        {
            key[0] = keys[0] != nullptr ? keys[0] : keys[1];
            keyChannels = 1;
        }
        core.process(inputs.data(), outputs.data(), frames, key, keyChannels);
        if (keyArrivingPort != nullptr)
            *keyArrivingPort = core.keyArriving() ? 1.0f : 0.0f;
    }
    for (int i = 0; i < PortLayout::numMeters; ++i)
        if (float* port = meterPorts[static_cast<std::size_t>(i)])
        {
            const auto& info = meterTable[i];
            // Inside the range the port declares: silence reads far below it.
            *port = std::clamp(*meterSources[static_cast<std::size_t>(i)], info.minimum, info.maximum);
        }
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (store == nullptr || map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    try
    {
        const auto chunk = core.saveState();
        const std::string text = encodeStateText(chunk.data(), chunk.size());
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
        if (!core.loadState(bytes->data(), bytes->size()))
            return LV2_STATE_ERR_UNKNOWN; // damaged or foreign: keep what runs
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
