// The factory presets through CLAP as a host's preset browser finds and loads them: the
// preset-discovery factory of clap_entry, its provider's one location inside the plug-in and its
// metadata, then the instance's preset-load extension with the load key the provider gave.
#include "ClapDeliverables.h"
#include "ParameterTable.h"
#include "Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace dovrik_clap_test;

// What an indexer is told: the locations the provider declares and the presets it describes.
struct Index
{
    // Each location is kept as a shallow copy, so its string pointers still refer to the
    // provider's memory. The test reads them before it destroys the provider.
    std::vector<clap_preset_discovery_location_t> locations;
    struct Entry
    {
        // The text is copied into strings as the callbacks run, so an entry does not depend on how
        // long the provider keeps its pointers valid.
        std::string name;
        std::string key;
        std::string description;
        std::vector<std::string> pluginIds;
        std::uint32_t flags = 0;
    };
    std::vector<Entry> presets;
    int stopAfter = -1; // begin_preset answers false once this many presets have begun

    // The braces zero both structs, so a callback that the constructor does not set is null and
    // not a stray pointer.
    clap_preset_discovery_indexer_t indexer{};
    clap_preset_discovery_metadata_receiver_t receiver{};

    // Both structs get `this` as their data pointer, because lambdas without captures become plain
    // C function pointers and have no other way to the object. An Index must therefore stay where
    // it was built: the callbacks of a copy would still write into the original.
    Index()
    {
        indexer.clap_version = CLAP_VERSION;
        indexer.name = "test indexer";
        indexer.indexer_data = this;
        indexer.declare_filetype = [](const clap_preset_discovery_indexer_t*,
                                      const clap_preset_discovery_filetype_t*) { return true; };
        indexer.declare_location =
            [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* location)
        {
            static_cast<Index*>(i->indexer_data)->locations.push_back(*location);
            return true;
        };
        indexer.declare_soundpack = [](const clap_preset_discovery_indexer_t*,
                                       const clap_preset_discovery_soundpack_t*) { return true; };
        indexer.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void*
        { return nullptr; };

        receiver.receiver_data = this;
        receiver.begin_preset =
            [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key)
        {
            auto& self = *static_cast<Index*>(r->receiver_data);
            // The sign test comes first, so the default of -1 sets no limit. With stopAfter = 2
            // the calls that find 0 and 1 presets are recorded; the third finds 2 and gets false
            // without adding an entry.
            if (self.stopAfter >= 0 && static_cast<int>(self.presets.size()) >= self.stopAfter)
                return false;
            self.presets.push_back({name, key, {}, {}, 0});
            return true;
        };
        // This and the two setters below write to the newest entry, so they need a begin_preset
        // that returned true before them. On an empty list back() would be undefined.
        receiver.add_plugin_id =
            [](const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id)
        {
            // ABI and id are joined into one string, so a single comparison with "clap:" plus the
            // plug-in's id checks both.
            static_cast<Index*>(r->receiver_data)
                ->presets.back()
                .pluginIds.push_back(std::string(id->abi) + ":" + id->id);
        };
        receiver.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r, std::uint32_t flags)
        { static_cast<Index*>(r->receiver_data)->presets.back().flags = flags; };
        receiver.set_description = [](const clap_preset_discovery_metadata_receiver_t* r, const char* text)
        { static_cast<Index*>(r->receiver_data)->presets.back().description = text; };
        // The rest stay null: a host may leave out what it does not record.
    }
};

const clap_preset_discovery_factory_t* discoveryFactory(const Library& library, const char* id)
{
    return static_cast<const clap_preset_discovery_factory_t*>(library.entry().get_factory(id));
}

using ClapPresets = ClapTest;

TEST_P(ClapPresets, areListedByThePresetDiscoveryFactoryAsTheTableHasThem)
{
    // The current and the compatibility id must both lead to a working factory, so the whole
    // sequence runs once for each with a new Index.
    for (const char* factoryId : {CLAP_PRESET_DISCOVERY_FACTORY_ID, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT})
    {
        SCOPED_TRACE(factoryId);
        const auto* factory = discoveryFactory(*library, factoryId);
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->count(factory), 1u);
        // With a count of 1, index 1 is the first one out of range and must give null.
        EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
        const auto* descriptor = factory->get_descriptor(factory, 0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(std::string(descriptor->id), std::string(GetParam().id) + ".factory-presets");

        Index index;
        // A provider id that the factory did not list must create nothing, though the indexer
        // passed is a good one.
        EXPECT_EQ(factory->create(factory, &index.indexer, "another.provider"), nullptr);
        const auto* provider = factory->create(factory, &index.indexer, descriptor->id);
        ASSERT_NE(provider, nullptr);
        // The provider declares its location through the indexer during init, so the locations can
        // be checked only after this call.
        ASSERT_TRUE(provider->init(provider));
        ASSERT_EQ(index.locations.size(), 1u);
        EXPECT_EQ(index.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_EQ(index.locations[0].location, nullptr);
        EXPECT_EQ(index.locations[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);

        // The refused call uses the same Index as the good one below, so any preset it reported
        // would also upset the count that follows.
        EXPECT_FALSE(
            provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp", &index.receiver));
        ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                           &index.receiver));
        ASSERT_EQ(index.presets.size(), dovrik::factoryPresets.size());
        for (std::size_t i = 0; i < index.presets.size(); ++i)
        {
            const auto& entry = index.presets[i];
            EXPECT_EQ(entry.name, dovrik::factoryPresets[i].name);
            // The load key is the preset's name, which is why the loading tests can pass the name
            // from the table straight to from_location.
            EXPECT_EQ(entry.key, dovrik::factoryPresets[i].name);
            EXPECT_EQ(entry.description, dovrik::factoryPresets[i].description);
            EXPECT_EQ(entry.pluginIds, std::vector<std::string>{std::string("clap:") + GetParam().id});
            EXPECT_EQ(entry.flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        }

        // A receiver that wants no more is told no more.
        Index stopping;
        stopping.stopAfter = 2;
        // Stopping early still counts as success: get_metadata returns true although the receiver
        // turned a preset down.
        EXPECT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                           &stopping.receiver));
        EXPECT_EQ(stopping.presets.size(), 2u);
        provider->destroy(provider);
    }
    EXPECT_EQ(discoveryFactory(*library, "clap.preset-discovery-factory/1"), nullptr);
}

TEST_P(ClapPresets, loadByTheirKeySettingTheFiveControlsAndLeavingBypass)
{
    const auto* load = instance->extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(load, nullptr);
    // Both ids must give the very same struct, not merely an equivalent one.
    EXPECT_EQ(instance->extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD_COMPAT), load);

    // Bypass on, by the host, before any preset.
    InputEvents events;
    // The event only takes effect through processing, so the instance is activated and run for one
    // block of 64 frames before bypass can be relied on.
    events.addValue(0, idOf(dovrik::bypassIndex), 1.0);
    ASSERT_TRUE(instance->activate(testSampleRate, maxFrames));
    std::vector<float> silence(64, 0.0f);
    // The input channels share one silent run, as they are only read; the outputs below each get
    // their own.
    std::vector<const float*> in(channels, silence.data());
    std::vector<std::vector<float>> outRuns(channels, std::vector<float>(64));
    std::vector<float*> out;
    for (auto& run : outRuns)
        out.push_back(run.data());
    ASSERT_EQ(instance->process(in.data(), out.data(), channels, 64, &events), CLAP_PROCESS_CONTINUE);

    for (const auto& preset : dovrik::factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        const int rescans = instance->valueRescans;
        ASSERT_TRUE(load->from_location(instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                        preset.name));
        // The loop ends at numControls, so bypass is left out here and checked by itself
        // afterwards.
        for (int i = 0; i < dovrik::numControls; ++i)
        {
            const auto& info = dovrik::parameterTable[static_cast<std::size_t>(i)];
            // The table holds presets in plain units while the instance reports normalised values,
            // so the expected value goes through the table's own conversion and must match
            // exactly.
            EXPECT_EQ(instance->value(idOf(i)),
                      info.toNormalised(preset.controls[static_cast<std::size_t>(i)]))
                << info.name;
        }
        EXPECT_EQ(instance->value(idOf(dovrik::bypassIndex)), 1.0);
        // One load may ask the host to rescan values at most once, not once for each control it
        // changes.
        EXPECT_LE(instance->valueRescans, rescans + 1);
    }

    // Anything else is refused and changes nothing.
    const double before = instance->value(idOf(dovrik::ratioIndex));
    // Each refused call has one thing wrong: an unknown key, a null key, a file location, a
    // location string given with the plug-in kind, or a null plug-in. The last three carry a valid
    // key, so the refusal has to come from the other argument.
    EXPECT_FALSE(
        load->from_location(instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Nope"));
    EXPECT_FALSE(
        load->from_location(instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr));
    EXPECT_FALSE(load->from_location(instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x",
                                     dovrik::factoryPresets[0].name));
    EXPECT_FALSE(load->from_location(instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "somewhere",
                                     dovrik::factoryPresets[0].name));
    EXPECT_FALSE(load->from_location(nullptr, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                     dovrik::factoryPresets[0].name));
    EXPECT_EQ(instance->value(idOf(dovrik::ratioIndex)), before);
}

// A preset saved with the host's state comes back as the preset's values.
TEST_P(ClapPresets, roundTripThroughTheState)
{
    const auto* load = instance->extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(load, nullptr);
    const auto& preset = dovrik::factoryPresets.back();
    ASSERT_TRUE(
        load->from_location(instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.name));
    const auto saved = instance->saveState();

    // A second instance has never loaded the preset, so its values can come only from the saved
    // state.
    Instance fresh(*library, GetParam().id);
    ASSERT_TRUE(fresh.loadState(saved));
    // Unlike the loading test this runs to numParameters, so bypass must survive the round trip as
    // well.
    for (int i = 0; i < dovrik::numParameters; ++i)
        EXPECT_EQ(fresh.value(idOf(i)), instance->value(idOf(i))) << i;
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ClapPresets, ::testing::ValuesIn(deliverables), deliverableName);
} // namespace
