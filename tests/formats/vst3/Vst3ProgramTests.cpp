// The VST3 builds' factory presets as a host's preset browser reaches them: one program list on the
// edit controller (IUnitInfo) of "Current Settings" and the presets, and the Program parameter after
// the six. Choosing a program sets the five compressor controls (as host values) and leaves Bypass;
// a state restored after loading, as a host restores a project, keeps its settings.

#include "Presets.h"
#include "Vst3TestSupport.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>

// The interface's classes have no virtual destructors: the test's handler is never deleted through them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

using namespace vst3_test;
using namespace Steinberg;

namespace
{
class Vst3Programs : public ::testing::TestWithParam<Deliverable>
{
};

std::string narrow(const Vst::String128 text)
{
    std::string result;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += static_cast<char>(text[i]);
    return result;
}

Vst::IUnitInfo* unitsOf(Vst::IEditController& controller)
{
    void* found = nullptr;
    if (controller.queryInterface(Vst::IUnitInfo::iid, &found) != kResultOk)
        return nullptr;
    return static_cast<Vst::IUnitInfo*>(found);
}

// The host value of a preset's control, as the host sees it.
double hostValueOf(const dovrik::Preset& preset, int index)
{
    const auto& info = dovrik::parameterTable[static_cast<std::size_t>(index)];
    return info.toNormalised(preset.controls[static_cast<std::size_t>(index)]);
}

// What the host hears of a parameter after the plug-in changed it: on the wrapper's message thread
// the controller takes the value at once (and tells the host through performEdit); on any other the
// next process() call hands it over among its output changes, which a host passes on to the
// controller itself.
double announcedValue(Vst::IEditController& controller, const vst3host::ParameterChanges& out,
                      Vst::ParamID id)
{
    const double fromProcess = out.lastValueOf(id);
    return fromProcess >= 0.0 ? fromProcess : controller.getParamNormalized(id);
}

// One block of a quiet signal, with changes.
void runBlock(vst3host::Instance& plugin, int channels, vst3host::ParameterChanges* changes = nullptr,
              vst3host::ParameterChanges* outChanges = nullptr)
{
    Channels in(channels, 64);
    Channels out(channels, 64);
    fillSignal(in, 64, 0);
    EXPECT_EQ(plugin.process(in.get(), out.get(), channels, 64, changes, outChanges), kResultOk);
}

TEST_P(Vst3Programs, listsCurrentSettingsAndTheFactoryPresetsAsOneProgramList)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    auto* units = unitsOf(*plugin->controller);
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, dovrik::numFactoryPresets + 1);
    Vst::UnitInfo root{};
    ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
    EXPECT_EQ(root.programListId, list.id);

    Vst::String128 name{};
    ASSERT_EQ(units->getProgramName(list.id, 0, name), kResultOk);
    EXPECT_EQ(narrow(name), "Current Settings");
    for (int p = 0; p < dovrik::numFactoryPresets; ++p)
    {
        ASSERT_EQ(units->getProgramName(list.id, p + 1, name), kResultOk);
        EXPECT_EQ(narrow(name), dovrik::factoryPresets[static_cast<std::size_t>(p)].name);
    }
    EXPECT_NE(units->getProgramName(list.id, list.programCount, name), kResultOk);
    EXPECT_NE(units->getProgramName(list.id, -1, name), kResultOk);
    EXPECT_NE(units->getProgramName(list.id + 1, 1, name), kResultOk);
    units->release();

    // The six parameters first, as they were, and the Sidechain switch; the Program parameter last,
    // starting at program 0.
    EXPECT_EQ(plugin->controller->getParameterCount(), numVst3Parameters + 1);
    EXPECT_EQ(plugin->parameterIds().size(), static_cast<std::size_t>(numVst3Parameters));
    Vst::ParameterInfo info{};
    ASSERT_EQ(plugin->controller->getParameterInfo(numVst3Parameters, info), kResultOk);
    EXPECT_EQ(info.id, plugin->programChangeId());
    EXPECT_NE(info.flags & Vst::ParameterInfo::kIsProgramChange, 0);
    EXPECT_EQ(info.stepCount, dovrik::numFactoryPresets);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0);
    EXPECT_EQ(plugin->controller->getParamNormalized(info.id), 0.0);
}

// Each preset chosen the way a host's preset browser does (the Program parameter on the controller):
// the five controls at the preset's host values, on the controller and in the saved state, which is
// byte for byte the state of an instance given those host values, and announced to the host; Bypass
// on or off as it was, and not announced.
TEST_P(Vst3Programs, setTheFiveControlsOfTheChosenPresetAndLeaveBypass)
{
    const int channels = GetParam().channels;
    for (int p = 0; p < dovrik::numFactoryPresets; ++p)
    {
        const auto& preset = dovrik::factoryPresets[static_cast<std::size_t>(p)];
        SCOPED_TRACE(preset.name);
        const bool bypassed = p % 2 == 1;
        auto plugin = start(GetParam());
        auto reference = start(GetParam());
        ASSERT_TRUE(plugin && reference);
        const auto ids = plugin->parameterIds();
        const auto program = plugin->programChangeId();
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(numVst3Parameters));

        vst3host::ParameterChanges bypass;
        bypass.add(ids[dovrik::bypassIndex], bypassed ? 1.0 : 0.0);
        runBlock(*plugin.instance, channels, &bypass);
        EXPECT_EQ(plugin->controller->setParamNormalized(ids[dovrik::bypassIndex], bypassed ? 1.0 : 0.0),
                  kResultOk);
        EXPECT_EQ(
            plugin->controller->setParamNormalized(program, (p + 1) / double(dovrik::numFactoryPresets)),
            kResultOk);
        vst3host::ParameterChanges announced;
        announced.queues.reserve(16); // the room the plug-in may answer in
        runBlock(*plugin.instance, channels, nullptr, &announced);

        vst3host::ParameterChanges settings;
        for (int i = 0; i < dovrik::numControls; ++i)
            settings.add(ids[static_cast<std::size_t>(i)], hostValueOf(preset, i));
        settings.add(ids[dovrik::bypassIndex], bypassed ? 1.0 : 0.0);
        runBlock(*reference.instance, channels, &settings);
        EXPECT_EQ(plugin->getState(), reference->getState());

        for (int i = 0; i < dovrik::numControls; ++i)
            EXPECT_EQ(static_cast<float>(
                          announcedValue(*plugin->controller, announced, ids[static_cast<std::size_t>(i)])),
                      static_cast<float>(hostValueOf(preset, i)))
                << dovrik::parameterTable[static_cast<std::size_t>(i)].name;
        EXPECT_LT(announced.lastValueOf(ids[dovrik::bypassIndex]), 0.0) << "Bypass announced";
        EXPECT_EQ(plugin->controller->getParamNormalized(ids[dovrik::bypassIndex]), bypassed ? 1.0 : 0.0);

        // The preset's state loads into a fresh instance with the same bytes.
        auto fresh = start(GetParam());
        ASSERT_TRUE(fresh);
        const auto state = plugin->getState();
        EXPECT_EQ(fresh->setState(state), kResultOk);
        EXPECT_EQ(fresh->getState(), state);
    }
}

// A project restored: a fresh instance given the saved state (the component's setState, then the
// controller's setComponentState) keeps those settings when the host then passes on the Program
// parameter's value the controller now reports, or program 0. A preset chosen after that is a choice
// and applies, even the one that was chosen before the settings were changed by hand: a host that
// kept that program's value and sent it again after restoring would overwrite them.
TEST_P(Vst3Programs, keepTheSettingsOfAStateRestoredAfterLoading)
{
    const int channels = GetParam().channels;
    auto first = start(GetParam());
    ASSERT_TRUE(first);
    const auto ids = first->parameterIds();
    const auto program = first->programChangeId();
    const double drumBus = 4.0 / dovrik::numFactoryPresets;
    ASSERT_EQ(first->controller->setParamNormalized(program, drumBus), kResultOk);
    vst3host::ParameterChanges edits;
    edits.add(ids[dovrik::attackIndex], 0.7);
    edits.add(ids[dovrik::bypassIndex], 1.0);
    runBlock(*first.instance, channels, &edits);
    const auto saved = first->getState();

    for (const int replay : {-1, 0, 4})
    {
        SCOPED_TRACE(replay);
        auto second = start(GetParam());
        ASSERT_TRUE(second);
        ASSERT_EQ(second->setState(saved), kResultOk);
        vst3host::MemoryStream forController(saved);
        ASSERT_EQ(second->controller->setComponentState(&forController), kResultOk);
        const double value = replay < 0 ? second->controller->getParamNormalized(program)
                                        : replay / double(dovrik::numFactoryPresets);
        second->controller->setParamNormalized(program, value);
        vst3host::ParameterChanges fromHost;
        fromHost.add(program, value);
        runBlock(*second.instance, channels, &fromHost);
        if (replay == 4)
        {
            // Choosing a preset again after the restore is a choice: it applies.
            EXPECT_NE(second->getState(), saved);
            continue;
        }
        EXPECT_EQ(second->getState(), saved);
        EXPECT_FLOAT_EQ(static_cast<float>(second->controller->getParamNormalized(ids[dovrik::attackIndex])),
                        0.7f);
        EXPECT_EQ(second->controller->getParamNormalized(program), 0.0);
    }
}

// A host's component handler that knows when the host itself is inside its setComponentState call,
// as a host does that holds a lock of its own around it (Ardour 7.3 loading a user preset takes that
// lock again for a restart, and waits for ever).
class HandlerOfAHostThatLoadsAState final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** object) override
    {
        if (FUnknownPrivate::iidEqual(wanted, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(wanted, Vst::IComponentHandler::iid))
        {
            *object = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return heard(); }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return heard(); }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return heard(); }
    tresult PLUGIN_API restartComponent(int32) override { return heard(); }

    std::atomic<bool> loadingState{false};
    std::atomic<int> heardWhileLoading{0};

private:
    tresult heard()
    {
        if (loadingState)
            ++heardWhileLoading;
        return kResultOk;
    }
};

// A state the host hands to the controller is taken without asking the host for anything from
// inside that call; the host reads the values back itself, and they are the state's.
TEST_P(Vst3Programs, takeAStateFromTheHostWithoutCallingItBackMeanwhile)
{
    constexpr int kickSnare = 4;
    auto first = start(GetParam());
    auto second = start(GetParam());
    ASSERT_TRUE(first && second);
    const auto ids = first->parameterIds();
    ASSERT_EQ(first->controller->setParamNormalized(first->programChangeId(),
                                                    (kickSnare + 1) / double(dovrik::numFactoryPresets)),
              kResultOk);
    runBlock(*first.instance, GetParam().channels);
    const auto saved = first->getState();

    HandlerOfAHostThatLoadsAState handler;
    ASSERT_EQ(second->controller->setComponentHandler(&handler), kResultOk);
    ASSERT_EQ(second->setState(saved), kResultOk);
    vst3host::MemoryStream forController(saved);
    handler.loadingState = true;
    EXPECT_EQ(second->controller->setComponentState(&forController), kResultOk);
    handler.loadingState = false;
    EXPECT_EQ(handler.heardWhileLoading.load(), 0);
    for (int i = 0; i < dovrik::numControls; ++i)
        EXPECT_EQ(
            static_cast<float>(second->controller->getParamNormalized(ids[static_cast<std::size_t>(i)])),
            static_cast<float>(hostValueOf(dovrik::factoryPresets[kickSnare], i)))
            << dovrik::parameterTable[static_cast<std::size_t>(i)].name;
    EXPECT_EQ(second->getState(), saved);
    second->controller->setComponentHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Vst3Programs, ::testing::ValuesIn(deliverables), testName);
} // namespace
