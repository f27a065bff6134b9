// The factory presets: a name, a one-line description and the five compressor controls in native
// units (ratio, threshold dB, attack ms, release ms, make-up dB), Bypass left out. Every format's
// preset list is made from this table: the LV2 bundles' presets.ttl at build time, the VST3 build's
// program list, the renderer's --preset.
//
// Each value is a float that the parameter mapping gives back unchanged (fromNormalised of
// toNormalised of it is itself), so the preset runs bit for bit alike whether a host hands it over as
// a native value (LV2, CLAP) or as a host value (VST3, VST 2.4). Most ratios above 1:1 are not such
// floats: the table holds the nearest one that is, spelled to the digits that read back as that
// float (4.000006 runs as "4.0:1"); the Default preset's release is the 100.23701 ms that the
// default's host value gives, a float above the 100.237 ms a fresh instance runs. The values were chosen on a
// spoken voice, a drum loop and a bass line; docs/presets.md lists them with the levels they give.
#pragma once

#include "ParameterTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace dovrik
{
struct Preset
{
    const char* name;
    const char* description;
    std::array<float, numControls> controls; // in the parameter table's order
};

inline constexpr std::array<Preset, 10> factoryPresets{{
    {"Default",
     "The plug-in's own starting point: 2:1 above -20 dB, 50 ms attack, 100 ms release, no make-up",
     {2.0f, -20.0f, 50.148f, 100.23701f, 0.0f}},
    {"Spoken Voice",
     "Gentle levelling of speech, podcasts and voice-over: 3:1 above -20 dB with a slow release",
     {3.0f, -20.0f, 10.0f, 200.0f, 6.0f}},
    {"Sung Vocal",
     "Holds a sung vocal in front of the mix: 4:1 above -18 dB, fast attack",
     {4.000006f, -18.0f, 5.0f, 100.0f, 5.0f}},
    {"Drum Bus",
     "Glues a drum group and lets the hits through: 4:1 above -14 dB, 30 ms attack",
     {4.000006f, -14.0f, 30.0f, 100.0f, 3.0f}},
    {"Kick / Snare",
     "Punch on a single kick or snare: 6:1 above -12 dB, the attack left open, quick release",
     {6.000001f, -12.0f, 20.0f, 50.0f, 3.0f}},
    {"Bass",
     "Evens out a bass line's notes: 4:1 above -14 dB, 10 ms attack, 200 ms release",
     {4.000006f, -14.0f, 10.0f, 200.0f, 3.0f}},
    {"Acoustic Guitar",
     "Smooths strummed or picked acoustic guitar: 3:1 above -20 dB, 20 ms attack",
     {3.0f, -20.0f, 20.0f, 120.0f, 5.0f}},
    {"Mix Bus",
     "Light glue on the whole mix: 2:1 above -10 dB, 1 to 2 dB of gain reduction",
     {2.0f, -10.0f, 30.0f, 200.0f, 2.0f}},
    {"Peak Catcher",
     "Catches the peaks above -6 dB and leaves the rest alone: 60:1, 0.1 ms attack",
     {59.999996f, -6.0f, 0.1f, 50.0f, 0.0f}},
    {"Expander",
     "Ratio 1:1.5: brings back the transients above -12 dB that a limiter flattened, -3 dB make-up",
     {0.6666667f, -12.0f, 1.0f, 100.0f, -3.0f}},
}};

inline constexpr int numFactoryPresets = static_cast<int>(factoryPresets.size());

// The preset of that name (exactly as the table spells it), if there is one.
constexpr std::optional<int> findFactoryPreset(std::string_view name)
{
    for (std::size_t i = 0; i < factoryPresets.size(); ++i)
        if (name == factoryPresets[i].name)
            return static_cast<int>(i);
    return std::nullopt;
}
} // namespace dovrik
