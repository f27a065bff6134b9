// One LV2 plug-in instance on the framework-free processing: the compressor and its block
// processing, driven by the host's control ports, with the saved-state chunk as its LV2 state. The
// host owns the values: every run reads the six parameter ports and the host's lv2:enabled switch.
#pragma once

#include "BlockProcessing.h"
#include "CompressorWrapper.h"
#include "Identity.h"
#include "Lv2Layout.h"
#include "SavedState.h"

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
    void processAudio(std::uint32_t n);
    bool outputsOverlapOtherInputs(std::uint32_t n) const;
    SavedState currentState() const;

    const Identity& identity;
    const LV2_URID_Map* const map; // null when the host gave none: then there is no state
    const std::uint32_t maxBlock;  // 0: the host announced none
    LV2_URID stateKeyUrid = 0;
    LV2_URID legacyStateKeyUrid = 0;
    LV2_URID stringUrid = 0;

    std::unique_ptr<dovrik_compressor::Compressor_wrapper> compressor;
    std::unique_ptr<BlockProcessor> blockProcessor;

    // Audio thread; read once per sub-block by the block processing.
    std::atomic<bool> bypass{false};

    // The ports as the host connected them (audio thread).
    std::array<const float*, 2> inputs{};
    std::array<float*, 2> outputs{};
    // The six parameters and lv2:enabled, in the layout's order; never null: a port the host has not
    // connected reads from unconnected.
    static constexpr std::size_t numControlPorts = numParameters + 1;
    std::array<const float*, numControlPorts> controlPorts{};
    std::array<float, numControlPorts> unconnected{};
    std::array<float*, PortLayout::numMeters> meterPorts{};
    // The compressor's meters, which the audio thread itself writes.
    std::array<const float*, PortLayout::numMeters> meterSources{};

    // The control ports' bits at the last run that looked at them (audio thread).
    std::array<std::uint32_t, numControlPorts> seen{};
    // The host's lv2:enabled switch as last read (audio thread, and restore, never beside run); the
    // Bypass port's, which save reads from the host's thread too (relaxed).
    bool hostBypass = false;
    std::atomic<bool> bypassSwitch{false};
    // Set by restoring a state of the 1.0.1 build, which has no values for these ports (its host
    // leaves them at their defaults): the next run takes the ports as they are without applying
    // them, so the restored settings hold until the host moves a port.
    std::atomic<bool> keepRestored{false};

    // Where inputs are copied when an output overlaps another channel's input. Audio thread.
    alignas(32) float scratch[2][maxSubBlock];
};
} // namespace dovrik::lv2
