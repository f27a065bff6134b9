// One LV2 plug-in instance: the adapter between LV2's ports, state and features and the plug-in's
// core, which it drives as every format does. The host owns the values: every run reads the six
// parameter ports and the host's lv2:enabled switch.
#pragma once

#include "Identity.h"
#include "Lv2Layout.h"
#include "PluginCore.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace dovrik::lv2
{
class Plugin
{
public:
    // Null when the rate is no usable sample rate. features may be null or hold anything.
    static Plugin* create(const Identity& identity, double sampleRate, const LV2_Feature* const* features);

    // Any pointer, null included; ports outside the layout are ignored. Audio thread.
    void connect(std::uint32_t port, void* data);
    void activate();
    // At most the host's announced maximum block length of samples (all n when it announced none).
    // Audio thread.
    void run(std::uint32_t n);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    const PortLayout layout;

private:
    Plugin(const Identity& identity, double sampleRate, const LV2_URID_Map* map, std::uint32_t maxBlock);

    // Audio thread.
    void readControls();
    void applyControls();

    const Identity& identity;
    const LV2_URID_Map* const map; // null when the host gave none: then there is no state
    const std::uint32_t maxBlock;  // 0: the host announced none
    LV2_URID stateKeyUrid = 0;
    LV2_URID legacyStateKeyUrid = 0;
    LV2_URID stringUrid = 0;

    PluginCore core;

    // The ports as the host connected them (audio thread).
    std::array<const float*, 2> inputs{};
    std::array<float*, 2> outputs{};
    // The six parameters and lv2:enabled, in the layout's order; never null: a port the host has not
    // connected reads from unconnected.
    static constexpr std::size_t numControlPorts = numParameters + 1;
    std::array<const float*, numControlPorts> controlPorts{};
    std::array<float, numControlPorts> unconnected{};
    std::array<float*, PortLayout::numMeters> meterPorts{};
    // The key inputs as the host connected them: null where it connected none (they are optional).
    std::array<const float*, 2> keys{};
    // The Sidechain switch's port (never null, as the control ports), its bits at the last run that
    // applied it, and the output that tells whether a key arrives (audio thread).
    const float* sidechainPort = &sidechainUnconnected;
    float sidechainUnconnected = 0.0f;
    std::uint32_t sidechainSeen = 0x7fc0dead;
    float* keyArrivingPort = nullptr;
    // The core's meters, which the audio thread itself writes.
    std::array<const float*, PortLayout::numMeters> meterSources{};

    // The control ports' bits at the last run that looked at them (audio thread).
    std::array<std::uint32_t, numControlPorts> seen{};
    // Set by restoring a state of the 1.0.1 build, which has no values for these ports (its host
    // leaves them at their defaults): the next run takes the ports as they are without applying
    // them, so the restored settings hold until the host moves a port.
    std::atomic<bool> keepRestored{false};
};
} // namespace dovrik::lv2
