// The six host parameters as the host and the editor reach them through the processor: values and
// texts, the change flag of an open editor, native values announced to the host, gestures, typed-in
// text and indices out of range.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace dovrik;

// Records what the framework tells the host about parameter changes and gestures.
struct RecordingHost : juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float value;
    };
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back({index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestureBegins.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        gestureEnds.push_back(index);
    }

    std::vector<Change> changes;
    std::vector<int> gestureBegins;
    std::vector<int> gestureEnds;
};

TEST(HostParameters, MapHostValuesToNativeTextsAndReadThemBack)
{
    // Without a value to set, the row describes the processor as constructed. The host value read
    // back must be exact when the tolerance is 0.
    const struct
    {
        int index;
        std::optional<float> set;
        const char* text;
        float readBack;
        float tolerance;
    } cases[] = {
        {ratioIndex, std::nullopt, "2.0:1", 0.7542373f, 0.0f},
        {thresholdIndex, std::nullopt, "-20.0 dB", 0.25f, 0.0f},
        {attackIndex, std::nullopt, "50.1 ms", 0.24759097f, 0.0f},
        {releaseIndex, std::nullopt, "100.2 ms", 0.41227183f, 0.0f},
        {makeupGainIndex, std::nullopt, "0.0 dB", 0.5f, 0.0f},
        {bypassIndex, std::nullopt, "Off", 0.0f, 0.0f},

        {ratioIndex, 0.0f, "1:60.0", 0.0f, 0.0f},
        {ratioIndex, 0.25f, "1:2.0", 0.25f, 1e-7f},
        {ratioIndex, 0.5f, "1.0:1", 0.5f, 0.0f},
        {ratioIndex, 1.0f, "60.0:1", 1.0f, 0.0f},
        {thresholdIndex, 0.0f, "-40.0 dB", 0.0f, 0.0f},
        {thresholdIndex, 0.5f, "0.0 dB", 0.5f, 0.0f},
        {thresholdIndex, 1.0f, "+40.0 dB", 1.0f, 0.0f},
        {thresholdIndex, 0.4995f, "-0.0 dB", 0.4995f, 1e-7f},
        {makeupGainIndex, 0.0f, "-80.0 dB", 0.0f, 0.0f},
        {makeupGainIndex, 1.0f, "+80.0 dB", 1.0f, 0.0f},
        {makeupGainIndex, 0.5003f, "+0.0 dB", 0.5003f, 1e-7f},
        {attackIndex, 0.0f, "0.0 ms", 0.0f, 0.0f},
        {attackIndex, 0.5f, "134.5 ms", 0.5f, 1e-7f},
        {attackIndex, 1.0f, "500.0 ms", 1.0f, 1e-7f},
        {releaseIndex, 0.0f, "0.0 ms", 0.0f, 0.0f},
        {releaseIndex, 0.5f, "134.5 ms", 0.5f, 1e-7f},
        {releaseIndex, 1.0f, "500.0 ms", 1.0f, 1e-7f},
        {bypassIndex, 0.49f, "Off", 0.0f, 0.0f},
        {bypassIndex, 0.5f, "On", 1.0f, 0.0f},
        {bypassIndex, 1.0f, "On", 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << parameterTable[static_cast<std::size_t>(c.index)].name << " "
                                        << (c.set ? "set to " + std::to_string(*c.set) : "as constructed"));
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        auto* parameter = processor.getParameters()[c.index];
        if (c.set)
        {
            // A value that is not the current one reads through the mapping alone.
            EXPECT_EQ(parameter->getText(*c.set, 1024), c.text);
            processor.setHostValue(c.index, *c.set);
        }
        EXPECT_EQ(processor.getHostText(c.index), c.text);
        EXPECT_EQ(parameter->getText(parameter->getValue(), 1024), c.text);
        if (c.tolerance == 0.0f)
            EXPECT_EQ(processor.getHostValue(c.index), c.readBack);
        else
            EXPECT_NEAR(processor.getHostValue(c.index), c.readBack, c.tolerance);
        EXPECT_EQ(parameter->getValue(), processor.getHostValue(c.index));
        EXPECT_EQ(parameter->getName(64), parameterTable[static_cast<std::size_t>(c.index)].name);
    }
}

TEST(HostParameters, RaiseTheChangeFlagOnlyWhenAValueReallyChanges)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    std::atomic<std::int32_t> changed{0};
    processor.attachChangeFlag(&changed);

    // Applied in order on one processor; the flag is cleared before each step.
    const struct
    {
        int index;
        float hostValue;
        bool raises;
    } steps[] = {
        {bypassIndex, 1.0f, true},
        {bypassIndex, 1.0f, false},  // On again
        {bypassIndex, 0.75f, false}, // still On
        {bypassIndex, 0.49f, true},
        {bypassIndex, std::nanf(""), false}, // not a number counts as Off
        {thresholdIndex, 0.25f, false},      // -20 dB, the value it has
        {thresholdIndex, 0.250001f, false},  // within 0.0001 dB of it
        {thresholdIndex, 0.375f, true},
        {ratioIndex, 0.7542373f, false},
        {attackIndex, 0.24759097f, false},
        {makeupGainIndex, 0.5f, false},
        {makeupGainIndex, 1.0f, true},
        {makeupGainIndex, 1.0f, false},
        {ratioIndex, std::nanf(""), false},
        {6, 1.0f, false},
        {99, 0.3f, false},
        {-1, 0.3f, false},
    };
    for (const auto& step : steps)
    {
        changed = 0;
        processor.setHostValue(step.index, step.hostValue);
        EXPECT_EQ(changed.load(), step.raises ? 1 : 0)
            << "index " << step.index << " set to " << step.hostValue;
    }
    EXPECT_EQ(processor.getControl(thresholdIndex), -10.0f);
    EXPECT_EQ(processor.getControl(makeupGainIndex), 80.0f);
    EXPECT_EQ(processor.getControl(ratioIndex), 2.0f);

    processor.detachChangeFlag();
    changed = 0;
    processor.setHostValue(thresholdIndex, 0.5f);
    processor.setHostValue(bypassIndex, 1.0f);
    EXPECT_EQ(changed.load(), 0);
    EXPECT_EQ(processor.getControl(thresholdIndex), 0.0f);
    EXPECT_TRUE(processor.bypass.load());
}

TEST(HostParameters, StoreChangesWithoutAnAttachedFlag)
{
    DovrikCompressorAudioProcessor processor(monoIdentity);
    processor.setHostValue(releaseIndex, 1.0f);
    processor.setHostValue(bypassIndex, 1.0f);
    EXPECT_EQ(processor.getHostText(releaseIndex), "500.0 ms");
    EXPECT_EQ(processor.getHostText(bypassIndex), "On");
}

TEST(NativeValues, AreStoredAndAnnouncedToTheHostAsHostValues)
{
    const struct
    {
        int index;
        float native;
        float hostValue;
    } cases[] = {
        {thresholdIndex, -10.0f, 0.375f},  {ratioIndex, 1.0f, 0.5f}, {makeupGainIndex, -80.0f, 0.0f},
        {makeupGainIndex, 100.0f, 1.125f}, // beyond the range: passed on unclamped
        {attackIndex, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << ", native " << c.native);
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        RecordingHost host;
        processor.addListener(&host);
        std::atomic<std::int32_t> changed{0};
        processor.attachChangeFlag(&changed);

        processor.setNativeValue(c.index, c.native);

        EXPECT_EQ(processor.getControl(c.index), c.native);
        EXPECT_EQ(processor.getHostValue(c.index), c.hostValue);
        ASSERT_EQ(host.changes.size(), 1u);
        EXPECT_EQ(host.changes[0].index, c.index);
        EXPECT_EQ(host.changes[0].value, c.hostValue);
        // The value read back through the mapping equals the stored one, so the editor that made
        // the change is not told about it again.
        EXPECT_EQ(changed.load(), 0);
        processor.removeListener(&host);
    }
}

TEST(NativeValues, IgnoreIndicesThatAreNoControl)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    RecordingHost host;
    processor.addListener(&host);
    processor.setNativeValue(-1, 3.0f);
    processor.setNativeValue(numControls, 1.0f);
    processor.setNativeValue(99, 3.0f);
    EXPECT_TRUE(host.changes.empty());
    for (int i = 0; i < numControls; ++i)
        EXPECT_EQ(processor.getControl(i), parameterTable[static_cast<std::size_t>(i)].defaultNative);
    processor.removeListener(&host);
}

TEST(Gestures, ReachTheHostForTheIndexGivenAndIgnoreOthers)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    RecordingHost host;
    processor.addListener(&host);
    processor.beginGesture(ratioIndex);
    processor.setNativeValue(ratioIndex, 4.0f);
    processor.endGesture(ratioIndex);
    processor.beginGesture(99);
    processor.endGesture(-1);
    EXPECT_EQ(host.gestureBegins, std::vector<int>{ratioIndex});
    EXPECT_EQ(host.gestureEnds, std::vector<int>{ratioIndex});
    processor.removeListener(&host);
}

TEST(HostParameters, AnswerIndicesOutOfRangeWithoutFailing)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    for (int index : {-1, 6, 99})
    {
        EXPECT_TRUE(std::isfinite(processor.getHostValue(index))) << index;
        EXPECT_TRUE(processor.getHostText(index).isEmpty()) << index;
        EXPECT_TRUE(DovrikCompressorAudioProcessor::getParameterNameForIndex(index).isEmpty()) << index;
    }
    EXPECT_EQ(processor.getParameters().size(), numParameters);
    for (const auto& info : parameterTable)
        EXPECT_EQ(DovrikCompressorAudioProcessor::getParameterNameForIndex(info.index), info.name);
}

TEST(TypedInText, SetsTheHostValueItNamesOrLeavesTheParameterWhereItIs)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    const auto& parameters = processor.getParameters();
    EXPECT_EQ(parameters[thresholdIndex]->getValueForText("-12 dB"), 0.35f);
    EXPECT_EQ(parameters[ratioIndex]->getValueForText("1:1"), 0.5f);
    EXPECT_EQ(parameters[bypassIndex]->getValueForText("On"), 1.0f);
    for (auto* parameter : parameters)
        EXPECT_EQ(parameter->getValueForText("garbage"), parameter->getValue()) << parameter->getName(64);
}
} // namespace

// Typed values outside a parameter's range land on its end, so the host reads 0..1 afterwards; a bare
// ratio that is not positive is refused like the colon forms and leaves the ratio where it was.
TEST(TypedInText, OutsideTheRangeLandsOnItsEndAndANonPositiveRatioIsRefused)
{
    const struct
    {
        int index;
        const char* typed;
        std::optional<float> hostValue; // none: refused, the parameter stays where it was
    } cases[] = {
        {ratioIndex, "0", std::nullopt},
        {ratioIndex, "-0", std::nullopt},
        {ratioIndex, "-4", std::nullopt},
        {ratioIndex, "0:1", std::nullopt},
        {ratioIndex, "1e-30", 0.0f},
        {ratioIndex, "0.001", 0.0f},
        {ratioIndex, "1:1000", 0.0f},
        {ratioIndex, "1e-30:1e30", 0.0f}, // the quotient underflows to 0, still a positive ratio
        {ratioIndex, "1000", 1.0f},
        {ratioIndex, "1e30:1e-30", 1.0f}, // the quotient overflows to inf
        {ratioIndex, "60", 1.0f},
        {thresholdIndex, "-1000 dB", 0.0f},
        {thresholdIndex, "3e38", 1.0f},
        {thresholdIndex, "-1e99", 0.0f},
        {ratioIndex, "1e-99", 0.0f},
        {attackIndex, "-5 ms", 0.0f},
        {attackIndex, "1e30", 1.0f},
        {releaseIndex, "501", 1.0f},
        {makeupGainIndex, "+800 dB", 1.0f},
        {makeupGainIndex, "-81", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.typed + "\" into parameter " + std::to_string(c.index));
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        auto* parameter = processor.getParameters()[c.index];
        parameter->setValue(0.3f);
        const float before = parameter->getValue();
        const float value = parameter->getValueForText(c.typed);
        EXPECT_EQ(value, c.hostValue.value_or(before));
        parameter->setValue(value);
        const float read = processor.getHostValue(c.index);
        EXPECT_TRUE(read >= 0.0f && read <= 1.0f) << read;
        const float native = processor.getControl(c.index);
        EXPECT_TRUE(parameterTable[static_cast<std::size_t>(c.index)].range.contains(native)) << native;
    }
}
