// What an LV2 host sees of one deliverable: the plug-in and UI URIs, the port indices and symbols,
// and the state property. Read by the plug-in, its UI, the turtle writer and the tests, so the
// turtle files and the code can never disagree on an index.
#pragma once

#include "Identity.h"
#include "ParameterTable.h"

#include <cstdint>
#include <string>

namespace dovrik::lv2
{
// Audio inputs first, then the audio outputs, the six parameters in the table's order, the host's
// lv2:enabled switch, and the two meter outputs the editor shows; after them, so that every port
// before keeps its index, the key inputs (one per channel, optional: a host may leave them
// unconnected), the Sidechain switch and an output that says whether a key arrives.
struct PortLayout
{
    int channels;

    constexpr std::uint32_t audioIn(int channel) const { return static_cast<std::uint32_t>(channel); }
    constexpr std::uint32_t audioOut(int channel) const
    {
        return static_cast<std::uint32_t>(channels + channel);
    }
    constexpr std::uint32_t parameter(int index) const
    {
        return static_cast<std::uint32_t>(2 * channels + index);
    }
    constexpr std::uint32_t enabled() const { return parameter(numParameters); }
    constexpr std::uint32_t meter(int index) const
    {
        return enabled() + 1 + static_cast<std::uint32_t>(index);
    }
    constexpr std::uint32_t keyIn(int channel) const
    {
        return meter(numMeters) + static_cast<std::uint32_t>(channel);
    }
    constexpr std::uint32_t sidechain() const { return keyIn(channels); }
    constexpr std::uint32_t keyArriving() const { return sidechain() + 1; }
    constexpr std::uint32_t count() const { return keyArriving() + 1; }

    // The parameter index of a port, or -1 for any other port.
    constexpr int parameterOf(std::uint32_t port) const
    {
        const auto first = parameter(0);
        return port >= first && port < first + numParameters ? static_cast<int>(port - first) : -1;
    }

    static constexpr int numMeters = 2;
};

// The meters as the compressor announces them: the detector level and the gain change, in dB, held
// inside the ranges the ports declare (silence reads -764 dB, an expander's gain change thousands).
// The editor draws the level, the level plus the gain change, and that plus up to 80 dB of make-up
// gain on a scale of -40 to +40 dB, so what the ranges cut off is never on its scale.
struct MeterInfo
{
    const char* symbol;
    const char* name;
    float minimum;
    float maximum;
};
inline constexpr MeterInfo meterTable[PortLayout::numMeters]{
    {"level", "Level", -120.0f, 40.0f},
    {"gain_change", "Gain Change", -120.0f, 120.0f},
};

inline constexpr const char* enabledSymbol = "enabled";
inline constexpr const char* keyArrivingSymbol = "key_arriving";

constexpr const char* pluginUri(const Identity& identity)
{
    return identity.lv2Uri;
}
inline std::string uiUri(const Identity& identity)
{
    return std::string(pluginUri(identity)) + ":UI";
}
// The state property that holds the saved-state chunk as text. A host that saves it saves the
// control ports' values beside it.
inline std::string stateKey(const Identity& identity)
{
    return std::string(pluginUri(identity)) + ":savedState";
}
// The property of the same text that the 1.0.1 build saved, with no port values beside it; read,
// never written.
inline std::string legacyStateKey(const Identity& identity)
{
    return std::string(pluginUri(identity)) + ":StateString";
}
} // namespace dovrik::lv2
