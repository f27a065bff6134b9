// Both CLAP builds loaded through clap_entry with our host, as a host sees them: identity, ports,
// parameters and their texts, audio bit for bit equal to the VST 2.4 build's, state, allocations in
// process, and a host that hands over nonsense.
#include "AllocationCounter.h"
#include "ClapDeliverables.h"
#include "DovrikVersion.h"
#include "ParameterTable.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace dovrik_clap_test;
using dovrik::parameterTable;

namespace
{
// A missing library is recorded with EXPECT, not ASSERT, because a fatal assertion cannot be used
// in a function that returns a value. The plug-in is opened at testSampleRate, the rate the CLAP
// instances are activated at, so that the two builds' outputs can be compared.
std::unique_ptr<dovrik::vst2host::LoadedPlugin> openVst2(const char* path, int maxBlock)
{
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(path, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->open(testSampleRate, maxBlock);
    return plugin;
}

// Folds the call's success flag and its text into one string, so a test can compare a refusal as
// it compares a text: a false return becomes "<refused>" whatever the buffer holds.
std::string textOf(const Instance& instance, clap_id id, double value)
{
    char text[64] = {};
    const auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (!params->value_to_text(instance.plugin(), id, value, text, sizeof text))
        return "<refused>";
    return text;
}

// A loud signal with quiet passages, so the compressor acts and lets go.
std::vector<float> testSignal(std::size_t n, std::uint32_t seed)
{
    // The seed alone decides the signal, so a failing run can be repeated and two seeds give two
    // channels that differ.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> signal(n);
    // The level changes every 3000 samples in a cycle of 9000: samples 0 to 2999 are scaled by
    // 0.02, samples 3000 to 8999 by 0.9, then sample 9000 is quiet again.
    for (std::size_t i = 0; i < n; ++i)
        signal[i] = noise(random) * ((i / 3000) % 3 == 0 ? 0.02f : 0.9f);
    return signal;
}
} // namespace

// Adds nothing to ClapTest; a type of its own gives these tests their suite name, which the
// instantiation at the end refers to.
class ClapPlugin : public ClapTest
{
};

TEST_P(ClapPlugin, describesItselfWithItsIdNameVendorVersionAndFeatures)
{
    const auto& factory = library->factory();
    EXPECT_TRUE(clap_version_is_compatible(library->entry().clap_version));
    // Fatal, since the lookups at index 0 and at 1, one past the end, rest on there being a single
    // descriptor.
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    const auto* d = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, GetParam().id);
    EXPECT_STREQ(d->name, GetParam().identity->name);
    EXPECT_STREQ(d->vendor, "Dovrik Audio");
    EXPECT_STREQ(d->url, "https://dovrik.audio");
    EXPECT_STREQ(d->version, DOVRIK_VERSION_STRING);
    std::vector<std::string> features;
    // The feature list carries no count; it ends at a null pointer, and a list without one would
    // be read past its end.
    for (auto* f = d->features; *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features,
              (std::vector<std::string>{"audio-effect", "compressor", channels == 2 ? "stereo" : "mono"}));
    // Compares addresses, not contents: the instance must point at the very descriptor the factory
    // hands out.
    EXPECT_EQ(instance->plugin()->desc, d);

    // A null host is refused even though the id is the right one.
    EXPECT_EQ(factory.create_plugin(&factory, nullptr, d->id), nullptr);
    // Takes the id of the other channel layout, a real id but not this library's, so a factory
    // that ignored the id or accepted the whole family would be caught.
    const char* other = channels == 2 ? deliverables[1].id : deliverables[0].id;
    Instance wrongId(*library, other);
    EXPECT_EQ(wrongId.plugin(), nullptr);
    EXPECT_EQ(library->entry().get_factory("clap.plugin-invalidation-factory/1"), nullptr);
    EXPECT_EQ(library->entry().get_factory(nullptr), nullptr);
}

// Lists the built library's dynamic symbols with nm and compares the whole list, so one extra
// exported symbol fails the test just as a missing clap_entry does.
TEST_P(ClapPlugin, exportsClapEntryAlone)
{
    // -D reads the dynamic symbol table and --defined-only leaves out the symbols the library
    // imports. The quotes keep a path with spaces in one piece for the shell.
    const std::string command = std::string("nm -D --defined-only '") + GetParam().clapPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string text(line);
        const auto space = text.find_last_of(' ');
        // The name runs from after the last space to before the newline. For "12 D clap_entry" the
        // space is at 4 and the last letter at 14, so 14 - 4 = 10 characters are taken.
        names.push_back(text.substr(space + 1, text.find_last_not_of("\n") - space));
    }
    // A failed nm is reported here as such, not as a wrong list of names.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, std::vector<std::string>{"clap_entry"});
}

TEST_P(ClapPlugin, offersOneMainPortEachWayInPlaceAKeyInputAndNoLatency)
{
    const auto* ports = instance->extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    // The key: the second input port, not the main one, never in place.
    ASSERT_EQ(ports->count(instance->plugin(), true), 2u);
    clap_audio_port_info_t key{};
    ASSERT_TRUE(ports->get(instance->plugin(), 1, true, &key));
    EXPECT_EQ(key.id, 1u);
    EXPECT_STREQ(key.name, "Sidechain");
    EXPECT_EQ(key.flags, 0u);
    EXPECT_EQ(key.channel_count, channels);
    // The main ports name port 0 as their in-place pair; the key names none, so a host is not
    // invited to share its buffer with an output.
    EXPECT_EQ(key.in_place_pair, CLAP_INVALID_ID);
    // Index 2 is one past the last input port. The target is a valid structure, so the index alone
    // is the reason for the refusal.
    EXPECT_FALSE(ports->get(instance->plugin(), 2, true, &key));
    for (bool input : {true, false})
    {
        ASSERT_EQ(ports->count(instance->plugin(), input), input ? 2u : 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(instance->plugin(), 0, input, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, input ? "Input" : "Output");
        EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(info.channel_count, channels);
        EXPECT_STREQ(info.port_type, channels == 2 ? "stereo" : "mono");
        // Checked from both sides: input 0 pairs with output 0 and output 0 with input 0, which
        // lets a host pass one buffer for both.
        EXPECT_EQ(info.in_place_pair, 0u);
        // The first index past the end differs by direction: 2 for the inputs, which include the
        // key, and 1 for the outputs.
        EXPECT_FALSE(ports->get(instance->plugin(), input ? 2 : 1, input, &info));
        EXPECT_FALSE(ports->get(instance->plugin(), 0, input, nullptr));
    }
    const auto* latency = instance->extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(instance->plugin()), 0u);
    // No host descriptors to watch: the editor and its window API are listed, as a plug-in scanner
    // records them, but no editor is created.
    const auto* gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(instance->plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(instance->plugin(), CLAP_WINDOW_API_X11, true));
    const char* api = nullptr;
    // Both variables start at the opposite of what is expected, so a call that returns true
    // without writing them fails the checks below.
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(instance->plugin(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->create(instance->plugin(), CLAP_WINDOW_API_X11, false));
    // The type does not matter when only a null answer is expected, hence void.
    EXPECT_EQ(instance->extension<void>(CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    EXPECT_EQ(instance->extension<void>("clap.note-ports"), nullptr);
    EXPECT_EQ(instance->extension<void>(nullptr), nullptr);
}

// Host values 0..1, as the VST 2.4 build's, so that a host's linear slider has each parameter's
// mapping; ids 100 to 105, so that automation recorded on the 1.0.x builds' native scales (ids 0 to 5)
// is dropped rather than replayed on this one.
TEST_P(ClapPlugin, listsTheSixParametersAndTheSidechainSwitchWithNewIdsHostValuesAndTheVst2BuildsDefaults)
{
    // The reference for the defaults: they are read from the other build instead of being written
    // out here, so the two cannot drift apart unnoticed.
    auto vst2 = openVst2(GetParam().vst2Path, 512);
    const auto* params = instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(instance->plugin()), 7u);
    struct Expected
    {
        const char* name;
        std::uint32_t flags;
    };
    // In index order: the position in this table is at once the CLAP list index, the VST 2.4
    // parameter number and, with 100 added, the id.
    const Expected expected[] = {
        {"Ratio", CLAP_PARAM_IS_AUTOMATABLE},
        {"Threshold", CLAP_PARAM_IS_AUTOMATABLE},
        {"Attack", CLAP_PARAM_IS_AUTOMATABLE},
        {"Release", CLAP_PARAM_IS_AUTOMATABLE},
        {"Makeup Gain", CLAP_PARAM_IS_AUTOMATABLE},
        {"Bypass", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS},
    };
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(instance->plugin(), i, &info));
        EXPECT_EQ(info.id, 100 + i);
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        // An exact comparison of a double with a float. Widening a float to double loses nothing,
        // so it holds when the plug-in publishes the float's own value.
        EXPECT_EQ(info.default_value, vst2->getParameter(static_cast<VstInt32>(i)));
        EXPECT_EQ(info.flags, expected[i].flags);
        EXPECT_EQ(instance->value(info.id), info.default_value);
    }
    // The loop compares the two builds with each other, so a default wrong in both would pass
    // there; this pins Bypass to off in absolute terms.
    EXPECT_EQ(vst2->getParameter(dovrik::bypassIndex), 0.0f);
    // The key input's switch after them: Off by default, stepped, and no bypass.
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(instance->plugin(), 6, &info));
    EXPECT_EQ(info.id, 106u);
    EXPECT_STREQ(info.name, "Sidechain");
    EXPECT_EQ(info.default_value, 0.0);
    EXPECT_EQ(info.flags, std::uint32_t{CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED});
    EXPECT_EQ(instance->value(106), 0.0);
    EXPECT_FALSE(params->get_info(instance->plugin(), 7, &info));
    EXPECT_FALSE(params->get_info(instance->plugin(), 0, nullptr));
    double v = 0.0;
    // 0 and 5 are the ends of the older id range, while 99 and 107 lie just outside the present
    // one, 100 to 106.
    for (const clap_id unknown : {0u, 5u, 99u, 107u, CLAP_INVALID_ID})
        EXPECT_FALSE(params->get_value(instance->plugin(), unknown, &v)) << unknown;
    EXPECT_FALSE(params->get_value(instance->plugin(), idOf(0), nullptr));
}

TEST_P(ClapPlugin, showsTheTextsOfTheVst2BuildForEveryValue)
{
    auto vst2 = openVst2(GetParam().vst2Path, 512);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
    for (int index = 0; index < dovrik::numParameters; ++index)
        for (int k = 0; k < 60; ++k)
        {
            // Both ends of the range are tried first, as random draws would hardly hit them; the
            // other 58 of the 60 rounds are random.
            const float host = k == 0 ? 0.0f : k == 1 ? 1.0f : anyValue(random);
            // value_to_text is given the value as an argument, but the VST 2.4 display shows the
            // parameter's current value, so it has to be set before the text is read.
            vst2->setParameter(index, host);
            EXPECT_EQ(textOf(*instance, idOf(index), host), vst2->getString(effGetParamDisplay, index))
                << "parameter " << index << " at host value " << host;
        }
    // Beyond 0..1: the end's text; no value (NaN, an infinity) and ids that are none: refused.
    constexpr double inf = std::numeric_limits<double>::infinity();
    // These values are finite, so they are held at the nearer end: 1000.0 reads as host value 1,
    // the top of the threshold, and -1.0e300 as host value 0, the bottom of the makeup gain.
    EXPECT_EQ(textOf(*instance, idOf(1), 1000.0), "+40.0 dB");
    EXPECT_EQ(textOf(*instance, idOf(4), -1.0e300), "-80.0 dB");
    EXPECT_EQ(textOf(*instance, idOf(5), 0.7), "On");
    EXPECT_EQ(textOf(*instance, idOf(2), std::nan("")), "<refused>");
    EXPECT_EQ(textOf(*instance, idOf(4), -inf), "<refused>");
    EXPECT_EQ(textOf(*instance, idOf(1), inf), "<refused>");
    // The sidechain switch has no counterpart in the VST 2.4 loop above, so its two texts are
    // written out here.
    EXPECT_EQ(textOf(*instance, idOf(6), 0.0), "Off");
    EXPECT_EQ(textOf(*instance, idOf(6), 1.0), "On");
    EXPECT_EQ(textOf(*instance, idOf(7), 0.0), "<refused>");
    EXPECT_EQ(textOf(*instance, 1, 0.0), "<refused>");

    const auto* params = instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    // Filled with letters so that a text left without its terminator would show up in the
    // comparison below.
    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator, so a text too long for the buffer is
    // cut, still terminated, and reported as a success.
    ASSERT_TRUE(params->value_to_text(instance->plugin(), idOf(1), 0.0, small, 4));
    EXPECT_STREQ(small, "-40");
    // With size 0 there is no room even for the terminator, so this is a refusal rather than a cut
    // text.
    EXPECT_FALSE(params->value_to_text(instance->plugin(), idOf(1), 0.0, small, 0));
    EXPECT_FALSE(params->value_to_text(instance->plugin(), idOf(1), 0.0, nullptr, 16));
}

TEST_P(ClapPlugin, readsTypedValuesAsTheVst2BuildDoes)
{
    auto vst2 = openVst2(GetParam().vst2Path, 512);
    const auto* params = instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    struct Case
    {
        int index;
        const char* typed;
    };
    // Mixes plain numbers, numbers with units, ratios written either way round, words, and values
    // far outside the range. Which of them are accepted is not stated here: the VST 2.4 build
    // decides.
    const Case cases[] = {
        {0, "4:1"},    {0, "1:2"},   {0, "3"},      {0, "0"},     {0, "-0"},      {0, "1e-30"},
        {0, "1000"},   {0, "four"},  {1, "-12 dB"}, {1, "-1000"}, {1, "1e30 dB"}, {1, "loud"},
        {2, "30 ms"},  {2, "-5 ms"}, {2, "ms"},     {3, "1e9"},   {3, "250"},     {4, "+800 dB"},
        {4, "-81 dB"}, {4, "6"},     {5, "On"},     {5, "Off"},   {5, "maybe"},   {1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\" into parameter " + std::to_string(c.index));
        // A known starting point, so that a text the VST 2.4 build refuses shows as a value that
        // has not moved.
        vst2->setParameter(c.index, 0.25f);
        const float before = vst2->getParameter(c.index);
        vst2->dispatch(effString2Parameter, c.index, 0, const_cast<char*>(c.typed));
        const float after = vst2->getParameter(c.index);
        // Starts outside 0..1, so a call that reports success without writing a value fails the
        // range checks.
        double value = -1.0;
        const bool read = params->text_to_value(instance->plugin(), idOf(c.index), c.typed, &value);
        // An unmoved value alone does not prove a refusal, as a text could map to the starting
        // value. The case is skipped when the CLAP build refuses too; if the VST 2.4 value moved
        // and the CLAP build refused, the assertion below fails.
        if (after == before && !read)
            continue; // refused by both
        ASSERT_TRUE(read);
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
        // The host value read, sent back as a host would, runs as the VST 2.4 build's typed value.
        InputEvents events;
        events.addValue(0, idOf(c.index), value);
        // The instance is not activated in this test, so the change goes in through flush instead
        // of a process call.
        params->flush(instance->plugin(), events.list(), nullptr);
        EXPECT_EQ(instance->value(idOf(c.index)), after);
        EXPECT_EQ(textOf(*instance, idOf(c.index), value), vst2->getString(effGetParamDisplay, c.index));
    }
    double value = 0.0;
    EXPECT_FALSE(params->text_to_value(instance->plugin(), idOf(1), nullptr, &value));
    EXPECT_FALSE(params->text_to_value(instance->plugin(), idOf(1), "3", nullptr));
    // 9 is past the last parameter, and the bare 1 on the next line is an id of the older range;
    // both are refused although the text itself is readable.
    EXPECT_FALSE(params->text_to_value(instance->plugin(), idOf(9), "3", &value));
    EXPECT_FALSE(params->text_to_value(instance->plugin(), 1, "3", &value));
}

namespace
{
// One block of the scenario: parameter changes (host value, sample offset) and its length.
struct Change
{
    // The VST 2.4 number; idOf turns it into the CLAP id.
    int index;
    float host;
    // Counted from the start of the block, and less than the block's length.
    std::uint32_t at;
};
struct Block
{
    // Sorted by offset, with equal offsets allowed. The CLAP event list and the cutting of the VST
    // 2.4 block both follow this order.
    std::vector<Change> changes;
    std::uint32_t length;
};

std::vector<Block> randomScenario(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> anyLength(1, maxFrames);
    std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
    // Leaves out Bypass, which is drawn separately with a lower probability and its own values.
    std::uniform_int_distribution<int> anyControl(0, 4);
    std::bernoulli_distribution often(0.4), sometimes(0.15), midBlock(0.5);
    const float bypassValues[] = {0.0f, 0.3f, 0.5f, 1.0f};
    // Lengths a uniform draw would seldom give: a single sample, and 1024 with its two neighbours.
    // None may exceed maxFrames, the size of the buffers in the test.
    const std::uint32_t pinned[] = {1, 1023, 1024, 1025, 3000, 64, 512, 4096};
    std::vector<Block> blocks(150);
    for (std::size_t k = 0; k < blocks.size(); ++k)
    {
        Block& block = blocks[k];
        // Every eighth block takes the next pinned length: block 0 gets 1, block 8 gets 1023, and
        // block 64 starts the list again.
        block.length = k % 8 == 0 ? pinned[(k / 8) % std::size(pinned)] : anyLength(random);
        std::uint32_t at = 0;
        for (int c = 0; c < 3; ++c)
        {
            // The lower bound is the previous offset, so offsets never go back: with a length of
            // 64 and an offset of 20, the next is drawn from 20 to 63. Half the time the offset
            // stays, which puts several changes on the same sample.
            if (midBlock(random))
                at = std::uniform_int_distribution<std::uint32_t>(at, block.length - 1)(random);
            if (often(random))
                block.changes.push_back({anyControl(random), anyValue(random), at});
            // Uses the same offset as the control change just above, so a control and Bypass can
            // change on one sample, in that order.
            if (sometimes(random))
                block.changes.push_back({dovrik::bypassIndex, bypassValues[random() % 4], at});
        }
    }
    return blocks;
}
} // namespace

TEST_P(ClapPlugin, soundsBitForBitAsTheVst2BuildOverRandomBlocksAndParameterChanges)
{
    // The VST 2.4 build has to be opened for the longest block, since a block without changes
    // reaches it in one piece.
    auto vst2 = openVst2(GetParam().vst2Path, static_cast<int>(maxFrames));
    ASSERT_TRUE(instance->activate(testSampleRate, maxFrames));

    // Differs by layout: 1003 for mono and 2003 for stereo.
    const auto blocks = randomScenario(channels * 1000 + 3);
    std::size_t total = 0;
    for (const auto& block : blocks)
        total += block.length;
    std::vector<std::vector<float>> input;
    // A seed per channel, so that swapped channels would not pass as equal.
    for (std::uint32_t c = 0; c < channels; ++c)
        input.push_back(testSignal(total, 11 + c));

    std::vector<std::vector<float>> clapOut(channels, std::vector<float>(maxFrames));
    std::vector<std::vector<float>> vstOut(channels, std::vector<float>(maxFrames));
    std::vector<std::vector<float>> vstIn(channels, std::vector<float>(maxFrames));
    InputEvents events;
    std::size_t position = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        const Block& block = blocks[b];
        // CLAP: one call, the changes as events at their offsets; in place every other block.
        const bool inPlace = b % 2 == 0;
        const float* in[2] = {};
        float* out[2] = {};
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            // An in-place call reads its input from the output buffer, so the input has to be
            // there first. In the other blocks the same samples are merely overwritten.
            std::copy_n(input[c].data() + position, block.length, clapOut[c].data());
            in[c] = inPlace ? clapOut[c].data() : input[c].data() + position;
            out[c] = clapOut[c].data();
        }
        events.clear();
        for (const auto& change : block.changes)
            events.addValue(change.at, idOf(change.index), change.host);
        ASSERT_EQ(instance->process(in, out, channels, block.length, &events), CLAP_PROCESS_CONTINUE);

        // VST 2.4: the block cut at each change's offset, the change written in between.
        std::uint32_t done = 0;
        auto runVst2 = [&](std::uint32_t until)
        {
            // A change at offset 0, or a second one on the same sample, leaves nothing to render,
            // and no call of length 0 is made.
            if (until == done)
                return;
            float* vin[2] = {};
            float* vout[2] = {};
            for (std::uint32_t c = 0; c < channels; ++c)
            {
                // processReplacing takes pointers to non-const samples, so the piece is copied out
                // of the constant input. The copy starts at the front of vstIn, while the output
                // lands at its place in the block.
                std::copy_n(input[c].data() + position + done, until - done, vstIn[c].data());
                vin[c] = vstIn[c].data();
                vout[c] = vstOut[c].data() + done;
            }
            vst2->processReplacing(vin, vout, static_cast<VstInt32>(until - done));
            done = until;
        };
        for (const auto& change : block.changes)
        {
            // Render first, then set: a change applies from its own sample on. With a length of
            // 100 and changes at 0, 40 and 40, the pieces are 0 to 39 and 40 to 99, with both
            // later changes made between them.
            runVst2(change.at);
            vst2->setParameter(change.index, change.host);
        }
        runVst2(block.length);

        // Compares bits, so even 0.0 against -0.0 counts as a difference. It is fatal because both
        // plug-ins carry their state onwards, and later blocks would only repeat the first
        // divergence.
        for (std::uint32_t c = 0; c < channels; ++c)
            ASSERT_EQ(std::memcmp(clapOut[c].data(), vstOut[c].data(), block.length * sizeof(float)), 0)
                << "block " << b << ", channel " << c;
        position += block.length;
    }
    // After the audio, the settings must agree too, both as values and as displayed texts.
    for (int index = 0; index < dovrik::numParameters; ++index)
    {
        EXPECT_EQ(instance->value(idOf(index)), vst2->getParameter(index));
        EXPECT_EQ(textOf(*instance, idOf(index), instance->value(idOf(index))),
                  vst2->getString(effGetParamDisplay, index));
    }
}

TEST_P(ClapPlugin, savesTheVst2BuildsChunkAndRecallsItInAFreshInstance)
{
    auto vst2 = openVst2(GetParam().vst2Path, 512);
    // Set in both builds and differing from one parameter to the next, so that two values
    // exchanged in the chunk would be noticed.
    const float hostValues[] = {0.8f, 0.3f, 0.1f, 0.6f, 0.55f, 1.0f};
    InputEvents events;
    for (int index = 0; index < dovrik::numParameters; ++index)
    {
        vst2->setParameter(index, hostValues[index]);
        events.addValue(0, idOf(index), hostValues[index]);
    }
    const auto* params = instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    params->flush(instance->plugin(), events.list(), nullptr);

    const auto saved = instance->saveState();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved, vst2->getChunk(0));

    // Written a byte at a time, the same bytes.
    MemoryOut trickle(1);
    const auto* state = instance->extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    ASSERT_TRUE(state->save(instance->plugin(), &trickle.stream));
    EXPECT_EQ(trickle.bytes, saved);

    Instance fresh(*library, GetParam().id);
    ASSERT_NE(fresh.plugin(), nullptr);
    MemoryIn in(saved, 7);
    ASSERT_TRUE(fresh.extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(fresh.plugin(), &in.stream));
    // One request to the host to read the values again for the whole load, not one per parameter.
    EXPECT_EQ(fresh.valueRescans, 1);
    for (int index = 0; index < dovrik::numParameters; ++index)
        EXPECT_EQ(fresh.value(idOf(index)), instance->value(idOf(index)));
    // Saving what was loaded gives the same bytes, so repeated saving and loading does not shift a
    // value.
    EXPECT_EQ(fresh.saveState(), saved);

    // A VST 2.4 chunk loads into the CLAP build too.
    Instance fromVst2(*library, GetParam().id);
    ASSERT_TRUE(fromVst2.loadState(vst2->getChunk(0)));
    EXPECT_EQ(fromVst2.saveState(), saved);
}

TEST_P(ClapPlugin, reportsAFailedOrDamagedStateAndKeepsItsSettings)
{
    const auto saved = instance->saveState();
    ASSERT_FALSE(saved.empty());
    const auto* state = instance->extension<clap_plugin_state_t>(CLAP_EXT_STATE);

    Instance other(*library, GetParam().id);
    InputEvents events;
    // Moves the threshold away from what the saved state holds, so a damaged state that was
    // applied even in part could be seen. The check that the two values differ makes sure of it.
    events.addValue(0, idOf(1), 0.2);
    other.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(other.plugin(), events.list(), nullptr);
    const double kept = other.value(idOf(1));
    ASSERT_NE(kept, instance->value(idOf(1)));
    const auto* otherState = other.extension<clap_plugin_state_t>(CLAP_EXT_STATE);

    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        // In the order the cases below fill them by position; a case that names none has a stream
        // that behaves.
        bool overstate = false, failAtEnd = false, endless = false;
    };
    std::vector<unsigned char> truncated(saved.begin(), saved.end() - 5);
    std::vector<unsigned char> longer = saved;
    longer.push_back(0);
    std::vector<unsigned char> flipped = saved;
    // Changes one bit and leaves the length right, so checking the size alone would not catch it.
    flipped[saved.size() / 2] ^= 0x40;
    const Case cases[] = {
        {"empty", {}},
        {"cut short", truncated},
        {"one byte more", longer},
        {"one byte changed", flipped},
        {"a read that claims more than it was asked for", saved, true},
        {"a read error at the end", saved, false, true},
        {"a stream that never ends", {}, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MemoryIn in(c.bytes, 64);
        in.overstate = c.overstate;
        in.failAtEnd = c.failAtEnd;
        in.endless = c.endless;
        EXPECT_FALSE(otherState->load(other.plugin(), &in.stream));
        EXPECT_EQ(other.value(idOf(1)), kept);
    }
    EXPECT_FALSE(otherState->load(other.plugin(), nullptr));
    // A stream whose read function is null: calling it unchecked would crash.
    clap_istream_t noRead{nullptr, nullptr};
    EXPECT_FALSE(otherState->load(other.plugin(), &noRead));
    // None of the failed loads may tell the host that values have changed.
    EXPECT_EQ(other.valueRescans, 0);

    // A stream that takes part of the chunk and then fails, or takes nothing.
    MemoryOut failing(16, 40);
    EXPECT_FALSE(state->save(instance->plugin(), &failing.stream));
    MemoryOut full(16, 0);
    EXPECT_FALSE(state->save(instance->plugin(), &full.stream));
    EXPECT_FALSE(state->save(instance->plugin(), nullptr));
}

TEST_P(ClapPlugin, allocatesNothingInProcessWithOrWithoutEvents)
{
    // Done before the counting starts, as activation is allowed to allocate and process is not.
    ASSERT_TRUE(instance->activate(testSampleRate, maxFrames));
    std::vector<std::vector<float>> buffers(channels, testSignal(maxFrames, 5));
    // The same pointers serve as input and output, so these calls run in place.
    float* runs[2] = {buffers[0].data(), channels == 2 ? buffers[1].data() : nullptr};
    InputEvents events;
    // The events lie 50 samples apart, up to 1950, so shorter blocks get a list that runs past
    // their end: with 64 frames, only those at 0 and 50 fall inside.
    for (std::uint32_t k = 0; k < 40; ++k)
        events.addValue(k * 50, idOf(static_cast<int>(k % 6)),
                        k % 6 == 5 ? (k % 12 < 6 ? 1.0 : 0.0) : 0.1 * (k % 10));
    // Each output one sample after its input: copied into the scratch activation prepared.
    std::vector<std::vector<float>> areas(channels, testSignal(maxFrames + 1, 6));
    float* overlapping[2] = {areas[0].data() + 1, channels == 2 ? areas[1].data() + 1 : nullptr};
    float* under[2] = {areas[0].data(), channels == 2 ? areas[1].data() : nullptr};
    OutputEvents out;
    // The first call may settle anything lazily made; the counted ones must not allocate.
    instance->process(runs, runs, channels, 512, &events, &out);
    // The counter is read before and after, so whatever was counted earlier does not matter.
    std::size_t before = dovrik_test::countedAllocations();
    {
        // Limited to the inner braces, so that the assertion after them, which may allocate
        // itself, is not counted.
        dovrik_test::CountedScope counting;
        for (std::uint32_t n : {1u, 64u, 512u, 1025u, maxFrames})
        {
            instance->process(runs, runs, channels, n, &events, &out);
            instance->process(runs, runs, channels, n, nullptr, &out);
            instance->process(under, overlapping, channels, n, &events, &out);
            instance->process(under, overlapping, channels, n, nullptr, &out);
        }
    }
    EXPECT_EQ(dovrik_test::countedAllocations() - before, 0u);
}

// Buffers a host lays over each other give the answer of separate buffers within the maximum
// activated for, parameter changes inside the block included; beyond it, the block is refused.
TEST_P(ClapPlugin, givesOverlappingBuffersTheAnswerOfSeparateOnesUpToTheActivatedMaximum)
{
    constexpr std::uint32_t frames = 5000;
    enum class Layout
    {
        outputAfterInput, // each output one sample after its input
        outputBeforeInput,
        crossed // each channel's output over the other channel's input
    };
    struct Case
    {
        const char* what;
        Layout layout;
        bool changes;
    };
    const Case cases[] = {
        {"each output one sample after its input", Layout::outputAfterInput, false},
        {"the same, with changes inside the block", Layout::outputAfterInput, true},
        {"each output one sample before its input, with changes", Layout::outputBeforeInput, true},
        {"the channels crossed, with changes", Layout::crossed, true},
    };
    // Two changes share sample 2500, and Bypass is on from there to sample 4000, so the block
    // passes through compressing, bypassed and compressing again.
    InputEvents changes;
    changes.addValue(1000, idOf(dovrik::ratioIndex), 0.8);
    changes.addValue(2500, idOf(dovrik::thresholdIndex), 0.2);
    changes.addValue(2500, idOf(dovrik::bypassIndex), 1.0);
    changes.addValue(4000, idOf(dovrik::bypassIndex), 0.0);
    for (const auto& c : cases)
    {
        // Crossing needs a second channel.
        if (c.layout == Layout::crossed && channels == 1)
            continue;
        SCOPED_TRACE(c.what);
        // A fresh pair for each layout, so that no state from an earlier layout takes part.
        Instance overlapped(*library, GetParam().id);
        Instance separate(*library, GetParam().id);
        ASSERT_TRUE(overlapped.activate(testSampleRate, frames));
        ASSERT_TRUE(separate.activate(testSampleRate, frames));
        // The second block starts from the state the first one left, so a wrong state after an
        // overlapped block shows up as well.
        for (std::uint32_t block = 0; block < 2; ++block)
        {
            std::vector<std::vector<float>> input, expected(channels, std::vector<float>(frames));
            // One sample longer than the block, to hold input and output shifted against each
            // other.
            std::vector<std::vector<float>> areas(channels, std::vector<float>(frames + 1));
            const float* in[2] = {};
            float* out[2] = {};
            const float* overlappedIn[2] = {};
            float* overlappedOut[2] = {};
            for (std::uint32_t ch = 0; ch < channels; ++ch)
            {
                // Growing the outer vector moves the inner ones without moving their samples, so
                // the pointer kept for channel 0 stays valid when channel 1 is added.
                input.push_back(testSignal(frames, 40 + 2 * block + ch));
                in[ch] = input[ch].data();
                out[ch] = expected[ch].data();
                float* area = areas[ch].data();
                const bool inputFirst = c.layout != Layout::outputBeforeInput;
                std::copy(input[ch].begin(), input[ch].end(), area + (inputFirst ? 0 : 1));
                overlappedIn[ch] = area + (inputFirst ? 0 : 1);
                // In the crossed layout channel 0's output covers channel 1's input, so saving one
                // channel at a time is not enough: all inputs must be set aside before any output
                // is written.
                overlappedOut[ch] = c.layout == Layout::outputAfterInput    ? area + 1
                                    : c.layout == Layout::outputBeforeInput ? area
                                                                            : areas[1 - ch].data();
            }
            const InputEvents* events = c.changes ? &changes : nullptr;
            ASSERT_EQ(separate.process(in, out, channels, frames, events), CLAP_PROCESS_CONTINUE);
            ASSERT_EQ(overlapped.process(overlappedIn, overlappedOut, channels, frames, events),
                      CLAP_PROCESS_CONTINUE);
            for (std::uint32_t ch = 0; ch < channels; ++ch)
                EXPECT_EQ(std::memcmp(overlappedOut[ch], expected[ch].data(), frames * sizeof(float)), 0)
                    << "block " << block << ", channel " << ch;
        }
    }

    // One frame more than activated for: silence and an error, with or without changes.
    for (const bool withChanges : {false, true})
    {
        SCOPED_TRACE(withChanges ? "beyond the maximum, with changes" : "beyond the maximum");
        Instance refused(*library, GetParam().id);
        ASSERT_TRUE(refused.activate(testSampleRate, frames));
        // The call covers frames + 1 samples and its output starts one sample in, hence frames +
        // 2.
        std::vector<std::vector<float>> areas(channels, testSignal(frames + 2, 9));
        const float* in[2] = {areas[0].data(), channels == 2 ? areas[1].data() : nullptr};
        float* out[2] = {areas[0].data() + 1, channels == 2 ? areas[1].data() + 1 : nullptr};
        EXPECT_EQ(refused.process(in, out, channels, frames + 1, withChanges ? &changes : nullptr),
                  CLAP_PROCESS_ERROR);
        // The areas held noise before the call, so a full count of zeros shows that the refused
        // block was silenced over its whole length, not left as it was.
        for (std::uint32_t ch = 0; ch < channels; ++ch)
            EXPECT_EQ(std::count(out[ch], out[ch] + frames + 1, 0.0f), frames + 1) << "channel " << ch;
    }
}

TEST_P(ClapPlugin, survivesAHostThatHandsOverNonsense)
{
    const clap_plugin_t* p = instance->plugin();
    // Room for two channels of maxFrames * 2 samples each, which the oversized call further down
    // uses in full.
    std::vector<float> a(maxFrames * 4, 0.5f), b(maxFrames * 4, 0.5f);
    float* in[2] = {a.data(), a.data() + maxFrames * 2};
    float* out[2] = {b.data(), b.data() + maxFrames * 2};

    // Before activation, nothing processes; lifecycle calls out of order are refused.
    EXPECT_EQ(instance->process(in, out, channels, 64), CLAP_PROCESS_ERROR);
    EXPECT_FALSE(p->start_processing(p));
    EXPECT_FALSE(p->init(p));
    // These three return nothing; the test is that they come back and leave the plug-in able to
    // activate afterwards.
    p->deactivate(p);
    p->stop_processing(p);
    p->reset(p);
    EXPECT_FALSE(p->activate(p, 0.0, 1, 512));
    EXPECT_FALSE(p->activate(p, std::nan(""), 1, 512));
    EXPECT_FALSE(p->activate(p, -44100.0, 1, 512));
    ASSERT_TRUE(instance->activate(testSampleRate, 512));
    // A second activation without a deactivation in between is refused, even with valid values.
    EXPECT_FALSE(p->activate(p, testSampleRate, 1, 512));

    // Null plug-in pointers and foreign ones.
    clap_plugin_t foreign = *p;
    // The copy has the genuine function pointers but data that is not the plug-in's. It points at
    // readable memory, so reading through it need not crash and the mix-up has to be recognised.
    foreign.plugin_data = &foreign;
    for (const clap_plugin_t* bad :
         {static_cast<const clap_plugin_t*>(nullptr), static_cast<const clap_plugin_t*>(&foreign)})
    {
        EXPECT_EQ(p->process(bad, nullptr), CLAP_PROCESS_ERROR);
        EXPECT_EQ(p->get_extension(bad, CLAP_EXT_PARAMS), nullptr);
        EXPECT_FALSE(p->init(bad));
        EXPECT_FALSE(p->activate(bad, 48000.0, 1, 64));
        p->deactivate(bad);
        p->reset(bad);
        // Must not destroy the live instance, which the rest of the test goes on using.
        p->destroy(bad);
        const auto* params = instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        EXPECT_EQ(params->count(bad), 0u);
        double v = 0.0;
        EXPECT_FALSE(params->get_value(bad, 0, &v));
        params->flush(bad, nullptr, nullptr);
        const auto* state = instance->extension<clap_plugin_state_t>(CLAP_EXT_STATE);
        MemoryOut sink;
        EXPECT_FALSE(state->save(bad, &sink.stream));
    }
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_ERROR);

    // Events of unknown kinds, sizes too small, other spaces, unknown ids, out of order, beyond
    // the block, non-finite and out-of-range values.
    InputEvents events;
    clap_event_param_value_t shortEvent{};
    // States a size of 12 bytes, less than the structure it claims to be, so its value may not be
    // read. It and the next two events aim 0.9 at the threshold, and the check below that the
    // threshold kept its default would reveal any of them being applied.
    shortEvent.header = {12, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    shortEvent.param_id = idOf(1);
    shortEvent.value = 0.9;
    events.addRaw(&shortEvent, sizeof shortEvent);
    clap_event_param_value_t otherSpace = shortEvent;
    otherSpace.header = {sizeof otherSpace, 0, 7, CLAP_EVENT_PARAM_VALUE, 0};
    events.addRaw(&otherSpace, sizeof otherSpace);
    clap_event_param_value_t unknownType = otherSpace;
    unknownType.header = {sizeof unknownType, 0, CLAP_CORE_EVENT_SPACE_ID, 999, 0};
    events.addRaw(&unknownType, sizeof unknownType);
    // Nothing but a header, though a MIDI event carries data after it.
    clap_event_header_t bare{sizeof bare, 3, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    events.addRaw(&bare, sizeof bare);
    constexpr double inf = std::numeric_limits<double>::infinity();
    events.addValue(40, 99, 1.0);
    // Unlike its neighbours, 106 is an id the plug-in lists: the sidechain switch.
    events.addValue(40, 106, 1.0);
    events.addValue(40, 1, 0.9); // the 1.0.x builds' id of Threshold
    events.addValue(40, CLAP_INVALID_ID, 1.0);
    events.addValue(30, idOf(2), std::nan(""));
    events.addValue(20, idOf(3), inf);
    events.addValue(25, idOf(1), -inf);
    events.addValue(25, idOf(5), -inf);
    // Far beyond a block of 64 frames, yet the check below expects its value to have been applied.
    events.addValue(1u << 31, idOf(4), -1.0e300);
    // Last in the list but with the earliest offset of the parameter changes. The value is above 0
    // but too small for a float, and the bottom of the ratio's range is expected.
    events.addValue(10, idOf(0), 1.0e-300);
    // Read before the block runs, as the settings to be kept are compared with them afterwards.
    std::array<double, dovrik::numParameters> defaults{};
    for (int index = 0; index < dovrik::numParameters; ++index)
        defaults[static_cast<std::size_t>(index)] = instance->value(idOf(index));
    OutputEvents outEvents;
    ASSERT_EQ(instance->process(in, out, channels, 64, &events, &outEvents), CLAP_PROCESS_CONTINUE);
    // No value (NaN, the infinities) keeps the setting; a finite one beyond 0..1 is held at the end.
    for (const int kept : {1, 2, 3, 5})
        EXPECT_EQ(instance->value(idOf(kept)), defaults[static_cast<std::size_t>(kept)])
            << "parameter " << kept;
    EXPECT_EQ(textOf(*instance, idOf(4), instance->value(idOf(4))), "-80.0 dB");
    EXPECT_EQ(textOf(*instance, idOf(0), instance->value(idOf(0))), "1:60.0");
    EXPECT_TRUE(outEvents.received.empty()); // the host's own changes are not echoed

    // More frames than activated for, and none.
    EXPECT_EQ(instance->process(in, out, channels, maxFrames * 2, nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance->process(in, out, channels, 0, nullptr), CLAP_PROCESS_CONTINUE);

    // Buffers missing, too few channels, or overlapping the input by part beyond the scratch that
    // activation prepared.
    EXPECT_EQ(instance->process(in, out, channels - 1, 64), CLAP_PROCESS_ERROR);
    float* nullRuns[2] = {nullptr, nullptr};
    EXPECT_EQ(instance->process(nullRuns, out, channels, 64), CLAP_PROCESS_ERROR);
    EXPECT_EQ(instance->process(in, nullRuns, channels, 64), CLAP_PROCESS_ERROR);
    // Each output starts one sample after its input, and maxFrames is more than the 512 frames
    // activated for.
    float* shifted[2] = {a.data() + 1, a.data() + maxFrames * 2 + 1};
    EXPECT_EQ(instance->process(in, shifted, channels, maxFrames), CLAP_PROCESS_ERROR);
    clap_process_t empty{};
    empty.frames_count = 64;
    EXPECT_EQ(p->process(p, &empty), CLAP_PROCESS_ERROR);
    // Whatever was processed or refused above, no NaN or infinity may have reached the output.
    for (float v : b)
        ASSERT_TRUE(std::isfinite(v));

    // An input list that lies about its size.
    clap_input_events_t lying{nullptr, [](const clap_input_events_t*) { return 1000u; },
                              [](const clap_input_events_t*, std::uint32_t) -> const clap_event_header_t*
                              { return nullptr; }};
    clap_audio_buffer_t inBuffer{in, nullptr, channels, 0, 0};
    clap_audio_buffer_t outBuffer{out, nullptr, channels, 0, 0};
    clap_process_t process{};
    process.frames_count = 64;
    process.audio_inputs = &inBuffer;
    process.audio_outputs = &outBuffer;
    // One port is passed although two are offered, so the block has to run without a key buffer.
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = &lying;
    EXPECT_EQ(p->process(p, &process), CLAP_PROCESS_CONTINUE);
    // The lists exist but their functions are null, so checking the list pointer alone would not
    // prevent a crash.
    clap_input_events_t noFunctions{nullptr, nullptr, nullptr};
    process.in_events = &noFunctions;
    clap_output_events_t noPush{nullptr, nullptr};
    process.out_events = &noPush;
    EXPECT_EQ(p->process(p, &process), CLAP_PROCESS_CONTINUE);
}

// Runs each test above once per entry of deliverables, with deliverableName supplying the suffix
// that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(BothDeliverables, ClapPlugin, ::testing::ValuesIn(deliverables), deliverableName);
