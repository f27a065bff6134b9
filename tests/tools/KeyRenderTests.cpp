// dovrik-render --key run as a user runs it: the file it writes is, bit for bit, what the CLAP build
// gives through our CLAP host with the same key on its second input port (the pre-roll's silence
// included, a shorter key padded, a longer one cut); a key that is a copy of IN gives the render
// without a key; a key the build cannot hear, or --key beside another plug-in, is refused; the
// notes, the JSON summary and a batch name the key.
#include "ClapHost.h"
#include "Identity.h"
#include "ParameterTable.h"
#include "Presets.h"
#include "RenderProcess.h"
#include "TestAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

using render_test::expectContains;
using render_test::readAudio;
using render_test::runRender;
using render_test::ScratchFolder;
using render_test::writeAudio;

namespace
{
// Compares bit patterns, not values: 0.0 and -0.0 count as different, and a NaN matches a NaN of
// the same bits. Samples that only one run has count as differing, so equal runs of 10 and 8
// samples give 2, and a result of 0 also proves equal lengths.
std::size_t differingSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differing += std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]) ? 1 : 0;
    // The sizes are unsigned, so the smaller is taken from the larger to keep the difference from
    // wrapping.
    return differing + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// A key unlike the test signal: 1 kHz bursts of a tenth of a second every 0.3 s, near silence between,
// so the gain follows the bursts and not IN's own level.
std::vector<float> keyBursts(std::size_t frames, int channels, int sampleRate)
{
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        // The phase within a 0.3 s period picks the level: t = 0.35 has phase 0.05 and is loud, t
        // = 0.25 is past 0.1 and quiet.
        const double level = std::fmod(t, 0.3) < 0.1 ? 0.8 : 0.001;
        // Each channel is 50 Hz above the one before (1000, 1050), so the channels of a wide key
        // are not copies of each other.
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(level * std::sin(2.0 * std::numbers::pi * (1000.0 + 50.0 * c) * t));
    }
    return samples;
}

// A setting as the user types it and the host value the CLAP build is given for it.
struct Setting
{
    // Option and value as separate entries, since they are appended to the command line as they
    // are.
    std::vector<std::string> arguments;
    // Place in dovrik::parameterTable, from which the CLAP parameter id is formed.
    int index;
    double hostValue;
};

// The value is given twice, as the text typed and as the native number, and the two must mean the
// same, or the two renders run with different settings. The table's toNormalised turns the number
// into the host value.
Setting named(const char* option, const char* value, int index, float native)
{
    return {
        {option, value}, index, dovrik::parameterTable[static_cast<std::size_t>(index)].toNormalised(native)};
}

// The render through the CLAP build: the renderer's host blocks (the pre-roll's whole blocks of
// silence on both ports first), the settings and the Sidechain switch as events of the first block,
// and the key already padded or cut to IN's length. The output of the file's frames, interleaved.
std::vector<float> renderThroughClap(const dovrik::Identity& identity, const char* clapPath, int rate,
                                     int block, std::size_t preroll, const std::vector<float>& in,
                                     const std::vector<float>& key, int keyChannels,
                                     const std::vector<Setting>& settings)
{
    using namespace dovrik_clap_test;
    std::string error;
    const auto library = Library::open(clapPath, error);
    // ASSERT macros need a function returning void, so the failure is recorded here and the
    // function leaves by hand. The empty result then also fails the caller's comparison, as every
    // rendered sample counts as differing.
    EXPECT_NE(library, nullptr) << error;
    if (library == nullptr)
        return {};
    // Declared after the library it is made from, so it is destroyed first.
    Instance instance(*library, identity.clapId);
    // The block length given here is an upper bound that no later process call exceeds.
    EXPECT_TRUE(instance.activate(rate, static_cast<std::uint32_t>(block)));

    const auto channels = static_cast<std::size_t>(identity.numChannels);
    const auto keyWidth = static_cast<std::size_t>(keyChannels);
    const std::size_t frames = in.size() / channels;
    // The files are interleaved but the host calls take one run per channel, so each block is
    // split into these buffers and the output is joined again afterwards.
    std::vector<std::vector<float>> inRuns(channels, std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<std::vector<float>> outRuns(channels, std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<std::vector<float>> keyRuns(keyWidth, std::vector<float>(static_cast<std::size_t>(block)));
    // These point into the buffers above, which must therefore not be resized from here on. The
    // loop only overwrites their contents.
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    std::vector<const float*> keyPointers;
    for (std::size_t c = 0; c < channels; ++c)
    {
        inPointers.push_back(inRuns[c].data());
        outPointers.push_back(outRuns[c].data());
    }
    for (auto& run : keyRuns)
        keyPointers.push_back(run.data());

    // A parameter's id is its table index plus 100, so the setting for index 0 goes out as id 100.
    InputEvents events;
    for (const auto& setting : settings)
        events.addValue(0, 100 + static_cast<clap_id>(setting.index), setting.hostValue);
    // The renderer switches the sidechain on by itself when it gets --key; here it has to be
    // switched on explicitly.
    events.addValue(0, 100 + dovrik::sidechainIndex, 1.0);

    std::vector<float> out;
    bool first = true;
    // The position runs over the pre-roll and the file as one timeline. It relies on preroll being
    // a multiple of block, so that one block ends exactly where the file begins.
    for (std::size_t at = 0; at < preroll + frames;)
    {
        // Pre-roll blocks are always full; only the file's last block may be short. With 44100
        // frames in blocks of 3000, fourteen full blocks cover 42000 and the last has 2100.
        const std::size_t n =
            at < preroll ? static_cast<std::size_t>(block)
                         : std::min<std::size_t>(static_cast<std::size_t>(block), preroll + frames - at);
        for (std::size_t i = 0; i < n; ++i)
        {
            const bool silent = at + i < preroll;
            // During the pre-roll the subtraction would wrap below zero, so the frame is set to 0
            // there and not used.
            const std::size_t frame = silent ? 0 : at + i - preroll;
            for (std::size_t c = 0; c < channels; ++c)
                inRuns[c][i] = silent ? 0.0f : in[frame * channels + c];
            for (std::size_t c = 0; c < keyWidth; ++c)
                keyRuns[c][i] = silent ? 0.0f : key[frame * keyWidth + c];
        }
        // The events go with the first block alone, so the settings are already in force during
        // the pre-roll, and later blocks carry none.
        EXPECT_EQ(instance.processWithKey(inPointers.data(), outPointers.data(),
                                          static_cast<std::uint32_t>(channels), keyPointers.data(),
                                          static_cast<std::uint32_t>(keyWidth), static_cast<std::uint32_t>(n),
                                          first ? &events : nullptr),
                  CLAP_PROCESS_CONTINUE);
        first = false;
        // Output of the pre-roll is dropped. Testing the block's start is enough, because no block
        // straddles the boundary.
        if (at >= preroll)
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < channels; ++c)
                    out.push_back(outRuns[c][i]);
        at += n;
    }
    instance.deactivate();
    return out;
}

// One combination of layouts, rate, block length and key length. The settings serve both sides:
// their arguments go to the renderer, their host values to the CLAP build.
struct KeyCase
{
    const char* name;
    int channels;
    int keyChannels;
    int rate;
    int block;
    bool preroll;
    // A factor on IN's frame count: below 1 the key is padded, above 1 it is cut.
    double keyLength; // of IN's
    std::vector<Setting> settings;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside KeyCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyRender : public ::testing::TestWithParam<KeyCase>
{
};
} // namespace

// Renders once through the command line and once through renderThroughClap, then compares the
// samples, the JSON summary and the notes. A change to the renderer's block division or pre-roll
// has to be mirrored in the expected side.
TEST_P(KeyRender, equalsTheClapBuildWithTheSameKeyBitForBitAndNamesTheKey)
{
    const auto& c = GetParam();
    const auto& identity = c.channels == 2 ? dovrik::stereoIdentity : dovrik::monoIdentity;
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    const std::string keyPath = folder.path("key.wav");
    const std::string out = folder.path("out.wav");
    // As many frames as the sample rate, hence exactly one second, which the "1.0 s" in the
    // expected notes relies on.
    const auto frames = static_cast<std::size_t>(c.rate);
    // The factors give 24000 of 48000 frames, 66150 against 44100, and 22050 of 22050.
    const auto keyFrames = static_cast<std::size_t>(static_cast<double>(frames) * c.keyLength);
    const auto input = render_test::testSignal(frames, c.channels, c.rate);
    const auto key = keyBursts(keyFrames, c.keyChannels, c.rate);
    writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, c.channels, input);
    writeAudio(keyPath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, c.keyChannels, key);

    std::vector<std::string> arguments{"--json", "--key", keyPath, "--block", std::to_string(c.block)};
    if (!c.preroll)
        arguments.push_back("--no-preroll");
    for (const auto& setting : c.settings)
        arguments.insert(arguments.end(), setting.arguments.begin(), setting.arguments.end());
    arguments.insert(arguments.end(), {in, out});
    const auto run = runRender(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    // The key as the render hears it: padded with silence or cut at IN's end.
    std::vector<float> heard(key);
    // One resize does both jobs: the stereo key of 24000 frames grows from 48000 to 96000 values
    // with zeros, and the mono key of 66150 frames shrinks to 44100.
    heard.resize(frames * static_cast<std::size_t>(c.keyChannels), 0.0f);
    // 32768 frames rounded up to whole blocks. Blocks of 512 fit exactly 64 times and give 32768;
    // blocks of 3000 need 11 and give 33000.
    const std::size_t preroll = c.preroll ? (32768 + static_cast<std::size_t>(c.block) - 1) /
                                                static_cast<std::size_t>(c.block) *
                                                static_cast<std::size_t>(c.block)
                                          : 0;
    const auto expected =
        renderThroughClap(identity, c.channels == 2 ? DOVRIK_STEREO_CLAP : DOVRIK_MONO_CLAP, c.rate, c.block,
                          preroll, input, heard, c.keyChannels, c.settings);
    const auto rendered = readAudio(out);
    ASSERT_EQ(rendered.channels, c.channels);
    EXPECT_EQ(differingSamples(rendered.samples, expected), 0u);
    // Two untouched copies of IN would also match each other, so the render must differ from its
    // input.
    EXPECT_NE(rendered.samples, input);

    // The part of the key that is heard. The short key has 24000 used and 24000 padded frames, the
    // long one 44100 used, none padded, and is marked as cut.
    const std::size_t used = std::min(keyFrames, frames);
    expectContains(run.out, "\"plugin\":{\"name\":\"" + std::string(identity.name) + "\",\"path\":null}");
    expectContains(
        run.out, "\"key\":{\"path\":\"" + keyPath + "\",\"channels\":" + std::to_string(c.keyChannels) +
                     ",\"frames\":" + std::to_string(keyFrames) + ",\"framesUsed\":" + std::to_string(used) +
                     ",\"paddedFrames\":" + std::to_string(frames - used) +
                     ",\"cut\":" + (keyFrames > frames ? "true" : "false") + "}");
    // The closing bracket in the pattern requires the switch to be the last setting listed.
    expectContains(run.out, "\"Sidechain: On\"]");
    expectContains(run.out, "\"prerollFrames\":" + std::to_string(preroll));

    // One note for a key of another length, none for one of IN's.
    const auto errLines = run.errLines();
    // Counts only lines with the note prefix, so other output on the error stream does not disturb
    // the count.
    const auto notes =
        std::count_if(errLines.begin(), errLines.end(),
                      [](const std::string& line) { return line.rfind("dovrik-render: note: ", 0) == 0; });
    EXPECT_EQ(notes, keyFrames == frames ? 0 : 1) << run.err;
    // The 0.5 s here, like the 1.5 s below, is fixed text that matches the factors of the present
    // cases. A case with another factor needs these strings changed.
    if (keyFrames < frames)
        expectContains(run.err, "note: the key '" + keyPath + "' ends after " + std::to_string(keyFrames) +
                                    " frames (0.5 s), IN after " + std::to_string(frames) +
                                    " frames (1.0 s): padded with silence to IN's length");
    if (keyFrames > frames)
        expectContains(run.err, "note: the key '" + keyPath + "' is longer than IN (" +
                                    std::to_string(keyFrames) + " frames (1.5 s)): cut at IN's end, after " +
                                    std::to_string(frames) + " frames (1.0 s)");
}

// The lambda uses KeyCase::name as the test's name, so each name must be unique and made of
// letters and digits, as GoogleTest requires. Between them the cases cover a shorter, a longer and
// an equally long key, and both a stereo and a mono key for the Stereo build.
INSTANTIATE_TEST_SUITE_P(
    WithKeysOfEveryLayoutAndLength, KeyRender,
    ::testing::Values(
        KeyCase{"StereoKeyShorterThanIn",
                2,
                2,
                48000,
                512,
                true,
                0.5,
                {named("--ratio", "8", dovrik::ratioIndex, 8.0f),
                 named("--threshold", "-30", dovrik::thresholdIndex, -30.0f),
                 named("--attack", "5", dovrik::attackIndex, 5.0f),
                 named("--release", "200", dovrik::releaseIndex, 200.0f),
                 named("--makeup", "3", dovrik::makeupGainIndex, 3.0f)}},
        // A mono key feeds both channels; host blocks longer than the core's 1024-sample sub-blocks.
        KeyCase{
            "StereoMonoKeyLongerThanIn",
            2,
            1,
            44100,
            3000,
            true,
            1.5,
            {named("--threshold", "-36", dovrik::thresholdIndex, -36.0f), {{"--param", "0=0.9"}, 0, 0.9}}},
        KeyCase{"MonoKeyOfInsLengthNoPreroll",
                1,
                1,
                22050,
                64,
                false,
                1.0,
                {named("--ratio", "20", dovrik::ratioIndex, 20.0f),
                 named("--threshold", "-20", dovrik::thresholdIndex, -20.0f)}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The two runs differ in nothing but --key, so a difference in the samples can come only from the
// key's path.
TEST(KeyRenderWithInAsKey, givesTheRenderWithoutAKeyAndTheSameSettingsLines)
{
    // The detector hears the same level from a key that equals IN sample for sample, the pre-roll's
    // silence included; 16-bit output, so the dither runs the same way in both.
    const std::vector<std::string> settings{
        "--preset", dovrik::factoryPresets[0].name, "-t", "-24", "--param", "3=0.3", "--makeup", "4"};
    for (const int channels : {2, 1})
    {
        SCOPED_TRACE(channels);
        const ScratchFolder folder;
        const std::string in = folder.path("in.wav");
        writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, channels,
                   render_test::testSignal(44100, channels, 44100));
        auto plain = settings;
        plain.insert(plain.end(), {in, folder.path("plain.wav")});
        auto keyed = settings;
        // The same path appears twice on purpose, first as the key and then as IN.
        keyed.insert(keyed.end(), {"--key", in, in, folder.path("keyed.wav")});
        const auto plainRun = runRender(plain);
        const auto keyedRun = runRender(keyed);
        ASSERT_EQ(plainRun.exitStatus, 0) << plainRun.err;
        ASSERT_EQ(keyedRun.exitStatus, 0) << keyedRun.err;

        const auto plainOut = readAudio(folder.path("plain.wav"));
        const auto keyedOut = readAudio(folder.path("keyed.wav"));
        EXPECT_EQ(keyedOut.format, plainOut.format);
        EXPECT_EQ(differingSamples(keyedOut.samples, plainOut.samples), 0u);

        // "Plug-in: ...", the settings, the summary; with the key also "Key: ..." and the switch.
        const auto plainLines = plainRun.outLines();
        const auto keyedLines = keyedRun.outLines();
        const std::size_t count = dovrik::numControls + 3; // the preset's five, -t, --param, --makeup
        // Plain output is the plug-in line, the settings and the summary, so count + 2; the key
        // line and the switch make it count + 4. Both sizes are asserted first because the indices
        // below depend on them.
        ASSERT_EQ(plainLines.size(), count + 2) << plainRun.out;
        ASSERT_EQ(keyedLines.size(), count + 4) << keyedRun.out;
        EXPECT_EQ(keyedLines[1],
                  "Key: '" + in + "', " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s"));
        // The key line at index 1 pushes each setting down by one, so keyedLines[2] pairs with
        // plainLines[1]. The summaries are not compared.
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(keyedLines[i + 2], plainLines[i + 1]);
        EXPECT_EQ(keyedLines[count + 2], "Sidechain: On");
    }
}

TEST(KeyRenderRefuses, aKeyTheBuildCannotHearAndAKeyBesideAnotherPlugIn)
{
    const ScratchFolder folder;
    // Writes 4800 frames at the given rate and width and returns the path, so each file below
    // differs from a usable key in a known way.
    const auto file = [&](const char* name, int rate, int channels)
    {
        const std::string path = folder.path(name);
        writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels,
                   render_test::testSignal(4800, channels, rate));
        return path;
    };
    const std::string stereo = file("stereo.wav", 48000, 2);
    const std::string mono = file("mono.wav", 48000, 1);
    const std::string slow = file("slow.wav", 44100, 1);
    const std::string wide = file("wide.wav", 48000, 3);
    struct Case
    {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string reason;
    };
    const std::string out = folder.path("out.wav");
    // Status 2 goes with a key that does not fit the render or its options, status 1 with a file
    // that is missing or would be overwritten. In the sixth case the key and OUT are the same
    // path, which does not exist yet, and the missing file is what gets reported.
    const Case cases[] = {
        {{"--key", slow, stereo, out}, 2, "--key '" + slow + "' is at 44100 Hz and IN at 48000 Hz"},
        {{"--key", stereo, mono, out}, 2, "has 2 channels; Dovrik Compressor Mono takes a key of 1 channel"},
        {{"--key", wide, stereo, out},
         2,
         "has 3 channels; Dovrik Compressor Stereo takes a key of 2 channels"},
        // --channels 1 makes the render Mono, which takes no stereo key.
        {{"--channels", "1", "--key", stereo, stereo, out}, 2, "Dovrik Compressor Mono takes a key of 1"},
        {{"--key", mono, "-p", DOVRIK_STEREO_PLUGIN, stereo, out}, 2, "does not go with --plugin"},
        {{"--key", out, stereo, out}, 1, "no such file"},
        {{"--key", mono, mono, mono}, 1, "is the same file as IN"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const auto run = runRender(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        // A refusal is a single line, with no further messages after the reason.
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        expectContains(run.err, c.reason);
        // Checked after every case, which also keeps the path free for the case that needs it to
        // be missing.
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    // OUT that is the key, not IN.
    const std::string key = file("key.wav", 48000, 1);
    // The key is a valid mono file for a mono IN, so the clash with OUT is the only reason left to
    // refuse.
    const auto run = runRender({"--key", key, mono, key});
    EXPECT_EQ(run.exitStatus, 1);
    expectContains(run.err, "OUT '" + key + "' is the same file as the key");
}

// Compares each file of the batch with a render of its own, so anything carried over from one file
// to the next would show.
TEST(KeyRenderBatch, rendersEveryInWithTheSameKey)
{
    // A mono key feeds a stereo IN and a mono one alike.
    const ScratchFolder folder;
    const std::string key = folder.path("voice.wav");
    // Half a second of key against one second of each IN, so every file is padded and must produce
    // the note checked below.
    writeAudio(key, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, keyBursts(24000, 1, 48000));
    const std::vector<std::pair<std::string, int>> inputs{{"music.wav", 2}, {"bass.wav", 1}};
    // The options come first; the loop appends the input files after them.
    std::vector<std::string> arguments{"--key", key, "-t", "-30", "--output-dir", folder.path("done")};
    for (const auto& [name, channels] : inputs)
    {
        writeAudio(folder.path(name), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, channels,
                   render_test::testSignal(48000, channels, 48000));
        arguments.push_back(folder.path(name));
    }
    const auto batch = runRender(arguments);
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    for (const auto& [name, channels] : inputs)
    {
        SCOPED_TRACE(name);
        // Each file's note names it.
        expectContains(batch.err,
                       "dovrik-render: note: '" + folder.path(name) + "': the key '" + key + "' ends");
        // one.wav is written anew in each round and compared before the next round replaces it.
        const auto single =
            runRender({"-q", "--key", key, "-t", "-30", folder.path(name), folder.path("one.wav")});
        ASSERT_EQ(single.exitStatus, 0) << single.err;
        EXPECT_EQ(differingSamples(readAudio(folder.path("done/" + name)).samples,
                                   readAudio(folder.path("one.wav")).samples),
                  0u);
    }
}

TEST(KeyRenderWithNonfiniteKey, warnsAndKeepsTheOutputFinite)
{
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    const std::string key = folder.path("key.wav");
    writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, render_test::testSignal(9600, 2, 48000));
    // One channel, so a sample's index is also its frame number.
    auto samples = keyBursts(9600, 1, 48000);
    // The three values fall in different places: frames 100 and 2000 lie in the first loud burst,
    // and frame 5000, at about 0.104 s, in the quiet part after it.
    samples[100] = NAN;
    samples[2000] = INFINITY;
    samples[5000] = -INFINITY;
    // Needs the float format, as integer samples cannot hold NaN or infinity.
    writeAudio(key, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, samples);
    const auto run = runRender({"--key", key, "-t", "-30", in, folder.path("out.wav")});
    // Bad key samples lead to a warning and not to a refusal, so the run must still succeed.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    expectContains(run.err, "warning: the key '" + key + "' holds 3 samples that are NaN or infinite");
    const auto out = readAudio(folder.path("out.wav"));
    // A single NaN reaching the gain could spread through the detector's state to later samples,
    // so the whole output is checked and not just the frames around the bad ones.
    EXPECT_TRUE(
        std::all_of(out.samples.begin(), out.samples.end(), [](float v) { return std::isfinite(v); }));
}
