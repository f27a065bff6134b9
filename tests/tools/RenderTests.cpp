// dovrik-render run as a user runs it: the file it writes is what the processor itself computes, bit
// for bit; the options reach the plug-in as the values it then displays; OUT keeps IN's format; the
// summary and the plot appear; and any plug-in can be driven through --param.
#include "Identity.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "RenderProcess.h"
#include "TestAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using render_test::expectContains;
using render_test::readAudio;
using render_test::runRender;
using render_test::ScratchFolder;
using render_test::writeAudio;

namespace
{
// A parameter as the user types it, and the line the renderer prints back for it.
struct Setting
{
    std::string option;
    std::string value; // empty for --bypass
    int index;
    std::string text; // what the processor's text-to-value answer is given in process
};

std::vector<std::string> argumentsFor(const std::vector<Setting>& settings)
{
    std::vector<std::string> arguments;
    for (const auto& setting : settings)
    {
        arguments.push_back(setting.option);
        if (!setting.value.empty())
            arguments.push_back(setting.value);
    }
    return arguments;
}

// What the processor computes in process for the same settings, rate and host blocks.
std::vector<float> processInProcess(const dovrik::Identity& identity, const render_test::Audio& in, int block,
                                    const std::vector<Setting>& settings)
{
    DovrikCompressorAudioProcessor processor(identity);
    processor.prepareToPlay(in.sampleRate, block);
    for (const auto& setting : settings)
    {
        auto* parameter = processor.getParameters()[setting.index];
        parameter->setValue(parameter->getValueForText(setting.text));
    }

    const int channels = in.channels;
    const auto frames = in.frames();
    std::vector<float> out(in.samples.size());
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(block))
    {
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - start));
        buffer.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(
                    c, i,
                    in.samples[(start + static_cast<std::size_t>(i)) * static_cast<std::size_t>(channels) +
                               static_cast<std::size_t>(c)]);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                out[(start + static_cast<std::size_t>(i)) * static_cast<std::size_t>(channels) +
                    static_cast<std::size_t>(c)] = buffer.getSample(c, i);
    }
    return out;
}

struct BitExactCase
{
    const char* name;
    int channels;
    int sampleRate;
    int block;
    std::vector<Setting> settings;
};

const Setting ratio4{"--ratio", "4:1", dovrik::ratioIndex, "4:1"};
const Setting threshold24{"--threshold", "-24", dovrik::thresholdIndex, "-24"};
const Setting attack5{"--attack", "5", dovrik::attackIndex, "5"};
const Setting release80{"--release", "80", dovrik::releaseIndex, "80"};
const Setting makeup6{"--makeup", "6", dovrik::makeupGainIndex, "6"};
const Setting bypassOn{"--bypass", "", dovrik::bypassIndex, "On"};

void PrintTo(const BitExactCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderedFile : public ::testing::TestWithParam<BitExactCase>
{
};
} // namespace

TEST_P(RenderedFile, equalsTheProcessorsOwnOutputBitForBit)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    const std::string out = folder.path("out.wav");
    const auto frames = static_cast<std::size_t>(c.sampleRate) * 3 / 2;
    writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.sampleRate, c.channels,
               render_test::testSignal(frames, c.channels, c.sampleRate));

    auto arguments = argumentsFor(c.settings);
    arguments.insert(arguments.end(), {"--no-preroll", "--block", std::to_string(c.block), in, out});
    const auto run = runRender(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    const auto input = readAudio(in);
    const auto rendered = readAudio(out);
    ASSERT_EQ(rendered.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(rendered.samples.size(), input.samples.size());
    const auto expected = processInProcess(c.channels == 2 ? dovrik::stereoIdentity : dovrik::monoIdentity,
                                           input, c.block, c.settings);

    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::bit_cast<std::uint32_t>(expected[i]) != std::bit_cast<std::uint32_t>(rendered.samples[i]) &&
            differing++ == 0)
            first = i;
    EXPECT_EQ(differing, 0u) << "first at sample " << first << ": " << rendered.samples[first]
                             << " instead of " << expected[first];
    // The processing really happened: the output is not the input.
    EXPECT_NE(rendered.samples, input.samples);
}

INSTANTIATE_TEST_SUITE_P(
    AtSeveralRatesBlocksAndSettings, RenderedFile,
    ::testing::Values(
        BitExactCase{"StereoDefaults", 2, 44100, 512, {}},
        // Host blocks above the plug-in's 1024-sample sub-blocks, and not a multiple of them.
        BitExactCase{"StereoAllControls", 2, 48000, 3000, {ratio4, threshold24, attack5, release80, makeup6}},
        BitExactCase{"MonoExpanderSingleSamples",
                     1,
                     22050,
                     1,
                     {{"--ratio", "1:2", dovrik::ratioIndex, "1:2"},
                      {"--threshold", "-10", dovrik::thresholdIndex, "-10"}}},
        // Bypass crossfades over the first sub-block, then passes the input through.
        BitExactCase{"StereoBypassed", 2, 96000, 700, {threshold24, makeup6, bypassOn}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(RenderOptionsOnThePlugIn, printBackWhatThePlugInDisplays)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case cases[] = {
        {{"--ratio", "4"}, "Ratio: 4.0:1"},
        {{"--ratio", "4:1"}, "Ratio: 4.0:1"},
        {{"--ratio", "1:2"}, "Ratio: 1:2.0"},
        {{"--ratio", "1:60"}, "Ratio: 1:60.0"},
        {{"--ratio", "60"}, "Ratio: 60.0:1"},
        {{"--threshold", "-18"}, "Threshold: -18.0 dB"},
        {{"--threshold", "40"}, "Threshold: +40.0 dB"},
        {{"--attack", "10"}, "Attack: 10.0 ms"},
        {{"--attack", "0"}, "Attack: 0.0 ms"},
        {{"--release", "120"}, "Release: 120.0 ms"},
        {{"--release", "500"}, "Release: 500.0 ms"},
        {{"--makeup", "6"}, "Makeup Gain: +6.0 dB"},
        {{"--makeup", "-80"}, "Makeup Gain: -80.0 dB"},
        {{"--bypass"}, "Bypass: On"},
        {{"--param", "2=0.5"}, "Parameter 2 (Attack): 134.5 ms"},
        {{"--param", "1=0.375"}, "Parameter 1 (Threshold): -10.0 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        auto arguments = c.arguments;
        arguments.push_back("--list-params");
        const auto run = runRender(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const auto lines = run.outLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST(RenderParameterListing, showsEveryParameterWithItsHostValueAndText)
{
    const auto run = runRender({"--list-params", "--threshold", "-10"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto lines = run.outLines();
    ASSERT_EQ(lines.size(), 8u) << run.out; // the setting, the heading, six parameters
    expectContains(lines[1], "Dovrik Compressor Stereo");
    expectContains(lines[1], "6 parameters");
    const char* expected[] = {
        "0  Ratio            0.7542373   2.0:1",   "1  Threshold        0.375       -10.0 dB",
        "2  Attack           0.247591    50.1 ms", "3  Release          0.4122718   100.2 ms",
        "4  Makeup Gain      0.5         0.0 dB",  "5  Bypass           0           Off"};
    for (int i = 0; i < 6; ++i)
        expectContains(lines[static_cast<std::size_t>(i) + 2], expected[i]);
}

TEST(RenderOutput, keepsTheInputsFormatRateAndChannelsUnlessToldOtherwise)
{
    struct Case
    {
        const char* in;
        int format;
        int rate;
        int channels;
        std::vector<std::string> extra;
        const char* out;
        int expectedFormat;
    };
    const Case cases[] = {
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         44100,
         2,
         {},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
         48000,
         1,
         {},
         "out.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"in.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         96000,
         2,
         {},
         "out.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.ogg",
         SF_FORMAT_OGG | SF_FORMAT_VORBIS,
         44100,
         2,
         {},
         "out.ogg",
         SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        // Without an extension OUT takes IN's format.
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 32000, 1, {}, "out", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         44100,
         2,
         {"--format", "flac"},
         "out.snd",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         44100,
         1,
         {},
         "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
        const ScratchFolder folder;
        const auto frames = static_cast<std::size_t>(c.rate) / 2;
        writeAudio(folder.path(c.in), c.format, c.rate, c.channels,
                   render_test::testSignal(frames, c.channels, c.rate));
        auto arguments = c.extra;
        arguments.insert(arguments.end(), {folder.path(c.in), folder.path(c.out)});
        const auto run = runRender(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;

        const auto rendered = readAudio(folder.path(c.out));
        EXPECT_EQ(rendered.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expectedFormat);
        EXPECT_EQ(rendered.sampleRate, c.rate);
        EXPECT_EQ(rendered.channels, c.channels);
        EXPECT_EQ(rendered.frames(), frames);
        EXPECT_EQ(folder.entries().size(), 2u) << "only IN and OUT";
    }
}

TEST(RenderSummaryAndPlot, reportOnStdoutAndWriteAPictureWhileStderrStaysQuiet)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               render_test::testSignal(88200, 2, 44100));
    const auto run = runRender({"--threshold", "-30", "--ratio", "8", "--plot", folder.path("levels.png"),
                                folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress bar when stderr is no terminal";

    const auto lines = run.outLines();
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], std::string("Plug-in: Dovrik Compressor Stereo (") + DOVRIK_STEREO_PLUGIN + ")");
    EXPECT_EQ(lines[1], "Threshold: -30.0 dB");
    EXPECT_EQ(lines[2], "Ratio: 8.0:1");
    expectContains(lines[3], folder.path("in.wav") + " -> " + folder.path("out.wav") +
                                 ": 2.0 s at 44100 Hz | in peak ");
    expectContains(lines[3], " LU | out peak ");
    expectContains(lines[3], " LUFS, LRA ");
    expectContains(lines[3], " dB (output vs input RMS, 20 ms windows) | ");
    expectContains(lines[3], "x real time");
    EXPECT_EQ(lines[4], "Plot: " + folder.path("levels.png"));

    // A PNG of the promised size: the signature, then IHDR's big-endian width and height.
    std::ifstream png(folder.path("levels.png"), std::ios::binary);
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    ASSERT_TRUE(png.good());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
    const auto bigEndian = [&](int at)
    { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    EXPECT_EQ(bigEndian(16), 1200);
    EXPECT_EQ(bigEndian(20), 400);
}

TEST(RenderWithAnotherPlugIn, setsRawHostValuesAndRefusesOptionsItHasNoParameterFor)
{
    const ScratchFolder folder;
    const auto signal = render_test::testSignal(20000, 2, 44100);
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, signal);

    // The fixture multiplies by twice its host value: 0.25 halves the signal, exactly.
    const auto run = runRender({"--plugin", DOVRIK_FIXTURE_GAIN, "--param", "0=0.25", "--block", "333",
                                folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_EQ(run.outLines().size(), 3u) << run.out;
    EXPECT_EQ(run.outLines()[0], std::string("Plug-in: Fixture Gain (") + DOVRIK_FIXTURE_GAIN + ")");
    EXPECT_EQ(run.outLines()[1], "Parameter 0 (Gain): 0.50 x");
    const auto rendered = readAudio(folder.path("out.wav"));
    ASSERT_EQ(rendered.samples.size(), signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_EQ(rendered.samples[i], signal[i] * 0.5f) << "sample " << i;

    const auto listing = runRender({"--plugin", DOVRIK_FIXTURE_GAIN, "--list-params"});
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    expectContains(listing.out, "Fixture Gain");
    expectContains(listing.out, "0  Gain             0.5         1.00 x");

    const auto named = runRender({"--plugin", DOVRIK_FIXTURE_GAIN, "--threshold", "-10",
                                  folder.path("in.wav"), folder.path("other.wav")});
    EXPECT_EQ(named.exitStatus, 2);
    expectContains(named.err, "--threshold -10: the plug-in has no parameter named \"Threshold\"");
}

TEST(RenderProgress, drawsABarOnATerminalAndClearsItsLineAtTheEnd)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
               render_test::testSignal(80000, 1, 8000));
    const auto run = runRender({folder.path("in.wav"), folder.path("out.wav")}, {}, true);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    expectContains(run.err, "\r[");
    expectContains(run.err, " of 0:10");
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\033[K");
    ASSERT_EQ(run.outLines().size(), 2u) << "the plug-in and the summary on stdout";
    expectContains(run.outLines()[0], "Plug-in: Dovrik Compressor Mono");
}

TEST(RenderMessages, followQuietVerboseAndVersion)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               render_test::testSignal(4410, 2, 44100));

    const auto version = runRender({"--version"});
    ASSERT_EQ(version.exitStatus, 0);
    ASSERT_EQ(version.outLines().size(), 1u) << version.out;
    EXPECT_EQ(version.outLines()[0].rfind("dovrik-render 1.0.1 (libsndfile-1.", 0), 0u) << version.out;
    expectContains(version.out, ", libebur128 1.");

    const auto quiet = runRender({"-q", folder.path("in.wav"), folder.path("q.wav")});
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");

    const auto verbose =
        runRender({"--verbose", "--block", "1000", folder.path("in.wav"), folder.path("v.wav")});
    ASSERT_EQ(verbose.exitStatus, 0) << verbose.err;
    const auto lines = verbose.outLines();
    ASSERT_EQ(lines.size(), 5u) << verbose.out;
    EXPECT_EQ(lines[1], "Input: '" + folder.path("in.wav") +
                            "', WAV (Microsoft), Signed 16 bit PCM, 2 channels, "
                            "44100 Hz, 4410 frames (0.1 s)");
    EXPECT_EQ(lines[2], "Output: '" + folder.path("v.wav") +
                            "', WAV (Microsoft), Signed 16 bit PCM, 2 channels, 44100 Hz, "
                            "TPDF dither");
    EXPECT_EQ(lines[3], "Block: 1000 frames; pre-roll: 33000 frames of silence; latency: 0 frames");
}

// Every factory preset through the renderer: listed, and rendered as its five values typed as
// options, bit for bit; refused for a plug-in that is not Dovrik Compressor.
TEST(RenderWithAPreset, soundsAsItsValuesTypedAsOptionsAndIsListed)
{
    const auto listing = runRender({"--list-presets"});
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    const auto lines = listing.outLines();
    ASSERT_EQ(lines.size(), dovrik::factoryPresets.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        expectContains(lines[i], dovrik::factoryPresets[i].name);
        expectContains(lines[i], dovrik::factoryPresets[i].description);
    }

    ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2,
               render_test::testSignal(24000, 2, 48000));
    for (const auto& preset : dovrik::factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        const auto byName =
            runRender({"-q", "--preset", preset.name, folder.path("in.wav"), folder.path("a.wav")});
        ASSERT_EQ(byName.exitStatus, 0) << byName.err;
        std::vector<std::string> typed{"-q"};
        for (int i = 0; i < dovrik::numControls; ++i)
        {
            typed.push_back(std::string("--") + dovrik::parameterTable[static_cast<std::size_t>(i)].key);
            char text[32];
            const auto end =
                std::to_chars(text, text + sizeof text, preset.controls[static_cast<std::size_t>(i)]).ptr;
            typed.emplace_back(text, end);
        }
        typed.push_back(folder.path("in.wav"));
        typed.push_back(folder.path("b.wav"));
        const auto byValues = runRender(typed);
        ASSERT_EQ(byValues.exitStatus, 0) << byValues.err;
        EXPECT_EQ(readAudio(folder.path("a.wav")).samples, readAudio(folder.path("b.wav")).samples);
    }

    const auto other = runRender(
        {"--preset", "Bass", "--plugin", DOVRIK_FIXTURE_GAIN, folder.path("in.wav"), folder.path("c.wav")});
    EXPECT_EQ(other.exitStatus, 2);
    expectContains(other.err, "Dovrik Compressor's");
}
