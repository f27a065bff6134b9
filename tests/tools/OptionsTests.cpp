// The renderer's command line: each option lands on the right parameter with the native value the
// user wrote, and every value outside its range, or not a value at all, is refused with a reason.
#include "Options.h"
#include "ParameterTable.h"
#include "Presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dovrik::render::Options;
using dovrik::render::ParameterRequest;
using dovrik::render::parseOptions;
using dovrik::render::UsageError;

namespace
{
std::vector<std::string> withFiles(std::vector<std::string> arguments)
{
    arguments.push_back("in.wav");
    arguments.push_back("out.wav");
    return arguments;
}

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments)
        text += argument + " ";
    return text;
}
} // namespace

TEST(RenderOptions, turnEachParameterOptionIntoItsNativeValue)
{
    using Kind = ParameterRequest::Kind;
    struct Case
    {
        std::vector<std::string> arguments;
        Kind kind;
        int index;
        float value;
    };
    const Case cases[] = {
        {{"--ratio", "4"}, Kind::named, dovrik::ratioIndex, 4.0f},
        {{"--ratio=4:1"}, Kind::named, dovrik::ratioIndex, 4.0f},
        {{"--ratio", "1:2"}, Kind::named, dovrik::ratioIndex, 0.5f},
        {{"--ratio", "1:60"}, Kind::named, dovrik::ratioIndex, 1.0f / 60.0f},
        {{"--ratio", "60"}, Kind::named, dovrik::ratioIndex, 60.0f},
        {{"--threshold", "-18"}, Kind::named, dovrik::thresholdIndex, -18.0f},
        {{"--threshold", "-40"}, Kind::named, dovrik::thresholdIndex, -40.0f},
        {{"--threshold=+40"}, Kind::named, dovrik::thresholdIndex, 40.0f},
        {{"--attack", "10"}, Kind::named, dovrik::attackIndex, 10.0f},
        {{"--attack", "0"}, Kind::named, dovrik::attackIndex, 0.0f},
        {{"--release", "120 ms"}, Kind::named, dovrik::releaseIndex, 120.0f},
        {{"--release", "500"}, Kind::named, dovrik::releaseIndex, 500.0f},
        {{"--makeup", "6"}, Kind::named, dovrik::makeupGainIndex, 6.0f},
        {{"--makeup", "-80 dB"}, Kind::named, dovrik::makeupGainIndex, -80.0f},
        {{"--bypass"}, Kind::named, dovrik::bypassIndex, 1.0f},
        {{"--bypass=off"}, Kind::named, dovrik::bypassIndex, 0.0f},
        {{"-r", "4"}, Kind::named, dovrik::ratioIndex, 4.0f},
        {{"-t-18"}, Kind::named, dovrik::thresholdIndex, -18.0f},
        {{"-t", "-18"}, Kind::named, dovrik::thresholdIndex, -18.0f},
        {{"-a", "10"}, Kind::named, dovrik::attackIndex, 10.0f},
        {{"-R", "120"}, Kind::named, dovrik::releaseIndex, 120.0f},
        {{"-m", "6"}, Kind::named, dovrik::makeupGainIndex, 6.0f},
        {{"--param", "3=0.5"}, Kind::raw, 3, 0.5f},
        {{"--param=17=1"}, Kind::raw, 17, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        const Options options = parseOptions(withFiles(c.arguments));
        ASSERT_EQ(options.parameters.size(), 1u);
        EXPECT_EQ(options.parameters[0].kind, c.kind);
        EXPECT_EQ(options.parameters[0].index, c.index);
        EXPECT_EQ(options.parameters[0].value, c.value);
    }
}

TEST(RenderOptions, keepTheOrderOfTheCommandLineAndTheFilesAndSettingsAroundThem)
{
    const Options options = parseOptions(
        std::vector<std::string>{"--threshold", "-10", "in.flac", "--block", "65536", "--threshold", "-20",
                                 "out.ogg", "--plot", "p.png", "--format", "ogg", "--plugin", "x.so"});
    ASSERT_EQ(options.parameters.size(), 2u);
    EXPECT_EQ(options.parameters[0].value, -10.0f);
    EXPECT_EQ(options.parameters[1].value, -20.0f);
    EXPECT_EQ(options.input, "in.flac");
    EXPECT_EQ(options.output, "out.ogg");
    EXPECT_EQ(options.blockSize, 65536);
    EXPECT_EQ(options.plotPath, "p.png");
    EXPECT_EQ(options.format, dovrik::render::FormatChoice::ogg);
    EXPECT_EQ(options.pluginPath, "x.so");
    EXPECT_EQ(parseOptions(withFiles({})).blockSize, 512);
}

TEST(RenderOptions, refuseValuesOutOfRangeOrMalformedWithTheOptionInTheReason)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string reasonContains;
    };
    const Case cases[] = {
        {withFiles({"--threshold", "40.5"}), "--threshold 40.5: out of range"},
        {withFiles({"--threshold", "-41"}), "out of range (-40.0 dB to +40.0 dB)"},
        {withFiles({"--ratio", "0"}), "--ratio 0: out of range (1:60 to 60:1)"},
        {withFiles({"--ratio", "61"}), "out of range"},
        {withFiles({"--ratio", "1:61"}), "out of range"},
        {withFiles({"--ratio", "-2"}), "out of range"},
        {withFiles({"--ratio", "four"}), "--ratio four: not a ratio"},
        {withFiles({"--ratio", "4:0"}), "not a ratio"},
        {withFiles({"--attack", "-1"}), "--attack -1: out of range (0.0 to 500.0 ms)"},
        {withFiles({"--release", "500.1"}), "out of range"},
        {withFiles({"--release", "inf"}), "not a time"},
        {withFiles({"--makeup", "81"}), "out of range (-80.0 dB to +80.0 dB)"},
        {withFiles({"--makeup", "12 ms"}), "not a level in dB"},
        {withFiles({"--bypass=maybe"}), "not a switch"},
        {withFiles({"--block", "0"}), "--block 0: out of range (1 to 65536 samples)"},
        {withFiles({"--block", "65537"}), "out of range"},
        {withFiles({"--block", "12x"}), "out of range"},
        {withFiles({"--param", "1"}), "write INDEX=VALUE"},
        {withFiles({"--param", "x=0.5"}), "the index must be"},
        {withFiles({"--param", "-1=0.5"}), "the index must be"},
        {withFiles({"--param", "1=1.01"}), "host value from 0 to 1"},
        {withFiles({"--param", "1=-0.1"}), "host value from 0 to 1"},
        {withFiles({"--param", "1=nan"}), "host value from 0 to 1"},
        {withFiles({"--format", "mp4"}), "not one of wav, aiff, flac, ogg, opus, mp3"},
        {withFiles({"--loudness", "3"}), "unknown option --loudness"},
        {withFiles({"-x"}), "unknown option -x"},
        {withFiles({"--thresold", "-3"}), "--thresold: unknown option; did you mean --threshold?"},
        {withFiles({"--no-prerol"}), "did you mean --no-preroll?"},
        {withFiles({"--relase=5"}), "did you mean --release?"},
        {withFiles({"--outputdir", "x"}), "did you mean --output-dir?"},
        {withFiles({"-q5"}), "-q takes no value"},
        {withFiles({"-q", "--verbose"}), "--quiet and --verbose contradict each other"},
        {withFiles({"--quality", "11"}), "--quality 11: out of range (0 to 10)"},
        {withFiles({"--load-timeout", "0"}), "--load-timeout 0: out of range (1 to 3600 s)"},
        {withFiles({"--channels", "1,,2"}), "write one IN channel per plug-in input"},
        {withFiles({"-j", "2"}), "use it with --output-dir"},
        {withFiles({"--plot", "p.jpg"}), "name it .png"},
        {{"in.wav", "out.mp4"},
         "cannot write .mp4 files; name OUT with one of wav, aiff, flac, ogg, opus, mp3"},
        {{"in.wav", "-"}, "OUT - (standard output) needs --format"},
        {{"--output-dir", "d"}, "--output-dir needs at least one IN"},
        {{"--output-dir", "d", "a.wav", "-"}, "cannot be part of a batch"},
        {{"--output-dir", "d", "-j", "65", "a.wav"}, "-j 65: out of range (1 to 64)"},
        {withFiles({"--help=yes"}), "--help takes no value"},
        {{"in.wav", "out.wav", "--threshold"}, "--threshold needs a value"},
        {{"in.wav"}, "expected IN and OUT"},
        {{"a.wav", "b.wav", "c.wav"}, "too many arguments"},
        {{"--list-params", "a.wav", "b.wav"}, "--list-params takes at most IN"},
        {withFiles({"--key", "k.wav", "-p", "other.so"}), "--key renders through Dovrik Compressor's own"},
        {withFiles({"--plugin=other.so", "--key=k.wav"}), "it does not go with --plugin"},
        {withFiles({"--key", "-"}), "--key reads a file, not standard input"},
        {withFiles({"--key="}), "--key needs a file"},
        {{"--list-params", "--key", "k.wav"}, "--list-params takes none"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        try
        {
            parseOptions(c.arguments);
            ADD_FAILURE() << "accepted";
        }
        catch (const UsageError& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.reasonContains), std::string::npos) << error.what();
        }
    }
}

TEST(RenderOptions, readSwitchesBatchesAndStandardStreams)
{
    const Options plain = parseOptions(withFiles({}));
    EXPECT_TRUE(plain.preroll && plain.dither && plain.latencyCompensation);
    EXPECT_EQ(plain.verbosity, dovrik::render::Verbosity::normal);
    EXPECT_EQ(plain.loadTimeoutSeconds, 10);

    const Options switched = parseOptions(withFiles(
        {"--no-preroll", "--no-dither", "--no-latency-compensation", "-q", "--json", "--load-timeout", "3",
         "--channels", "2,1,0", "--quality", "2.5", "-pgain.so", "--true-peak", "-f"}));
    EXPECT_FALSE(switched.preroll || switched.dither || switched.latencyCompensation);
    EXPECT_EQ(switched.verbosity, dovrik::render::Verbosity::quiet);
    EXPECT_TRUE(switched.json);
    EXPECT_EQ(switched.loadTimeoutSeconds, 3);
    EXPECT_EQ(switched.channelMap, (std::vector<int>{1, 0, -1}));
    EXPECT_EQ(switched.quality, 2.5);
    EXPECT_EQ(switched.pluginPath, "gain.so");
    EXPECT_TRUE(switched.truePeak && switched.force);
    EXPECT_FALSE(plain.truePeak || plain.force);

    const Options batch =
        parseOptions(std::vector<std::string>{"-j", "4", "a.wav", "--output-dir", "out", "b.flac", "c"});
    EXPECT_EQ(batch.inputs, (std::vector<std::string>{"a.wav", "b.flac", "c"}));
    EXPECT_EQ(batch.outputDir, "out");
    EXPECT_EQ(batch.jobs, 4);
    EXPECT_EQ(parseOptions(std::vector<std::string>{"--key", "voice.wav", "a.wav", "b.wav"}).keyPath,
              "voice.wav");
    EXPECT_TRUE(plain.keyPath.empty());

    const Options streams = parseOptions(std::vector<std::string>{"--format", "flac", "-", "-"});
    EXPECT_EQ(streams.input, "-");
    EXPECT_EQ(streams.output, "-");
    // No extension keeps IN's format; an extension of ours chooses it.
    EXPECT_NO_THROW(parseOptions(std::vector<std::string>{"in.wav", "out"}));
    EXPECT_NO_THROW(parseOptions(std::vector<std::string>{"in.wav", "OUT.Opus"}));
    EXPECT_NO_THROW(parseOptions(std::vector<std::string>{"--format", "wav", "in.wav", "out.raw"}));
    EXPECT_TRUE(parseOptions(std::vector<std::string>{"--version"}).version);
}

TEST(RenderOptions, letListingAndHelpGoWithoutFiles)
{
    EXPECT_TRUE(parseOptions(std::vector<std::string>{"--help"}).help);
    EXPECT_TRUE(parseOptions(std::vector<std::string>{"-h", "stray"}).help);
    const Options listing = parseOptions(std::vector<std::string>{"--list-params", "--threshold", "-6"});
    EXPECT_TRUE(listing.listParams);
    EXPECT_TRUE(listing.input.empty());
    EXPECT_EQ(parseOptions(std::vector<std::string>{"--list-params", "mono.wav"}).input, "mono.wav");
}

TEST(RenderOptions, startAPresetFromItsFiveValuesWhichOptionsBesideItOverride)
{
    const auto& preset = dovrik::factoryPresets[1];
    const Options options = parseOptions(withFiles({"-t", "-25", "--preset", "SPOKEN voice", "-m", "2"}));
    EXPECT_EQ(options.preset, preset.name);
    // The preset first, then the options in their order: the last value of each wins.
    ASSERT_EQ(options.parameters.size(), static_cast<std::size_t>(dovrik::numControls) + 2);
    for (int i = 0; i < dovrik::numControls; ++i)
    {
        const auto& request = options.parameters[static_cast<std::size_t>(i)];
        EXPECT_TRUE(request.fromPreset);
        EXPECT_EQ(request.index, i);
        EXPECT_EQ(request.value, preset.controls[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(options.parameters[5].index, dovrik::thresholdIndex);
    EXPECT_EQ(options.parameters[5].value, -25.0f);
    EXPECT_EQ(options.parameters[6].index, dovrik::makeupGainIndex);
    EXPECT_FALSE(options.parameters[6].fromPreset);

    try
    {
        parseOptions(withFiles({"--preset", "Vocals"}));
        FAIL() << "an unknown preset was taken";
    }
    catch (const UsageError& error)
    {
        const std::string reason = error.what();
        for (const auto& each : dovrik::factoryPresets)
            EXPECT_NE(reason.find(std::string("\"") + each.name + "\""), std::string::npos) << reason;
    }
    EXPECT_TRUE(parseOptions(std::vector<std::string>{"--list-presets"}).listPresets);
}
