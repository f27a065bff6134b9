#include "CompressorWrapper.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

using namespace dovrik_compressor;
using dovrik_test::bitsOf;

namespace
{

template <typename Compressor> class Registry : public ::testing::Test
{
};

using BothForms = ::testing::Types<StereoCompressor, MonoCompressor>;
TYPED_TEST_SUITE(Registry, BothForms);

template <typename Compressor> void runSomeAudio(Compressor& compressor)
{
    dovrik_test::processConstant(compressor, 300, 0.7f);
}

template <typename Compressor> void expectMemoriesZero(const Compressor& compressor)
{
    for (const auto* memory : {&compressor.envelopeMemory, &compressor.attackMemory, &compressor.gainMemory,
                               &compressor.makeupMemory})
        for (float v : *memory)
            EXPECT_EQ(bitsOf(v), 0u);
}

TYPED_TEST(Registry, startsWithTheDefaultControlsAndBothMetersAtTheirMidpoint)
{
    TypeParam compressor(48000.0f);
    ASSERT_EQ(compressor.ui.controls.size(), 5u);
    ASSERT_EQ(compressor.ui.meters.size(), 2u);
    EXPECT_EQ(compressor.getControl(0), 2.0f);
    EXPECT_EQ(compressor.getControl(1), -20.0f);
    EXPECT_EQ(bitsOf(compressor.getControl(2)), 0x4248978Du);
    EXPECT_EQ(bitsOf(compressor.getControl(3)), 0x42C87958u);
    EXPECT_EQ(bitsOf(compressor.getControl(4)), 0u);
    EXPECT_EQ(compressor.getMeter(0), -20.0f);
    EXPECT_EQ(compressor.getMeter(1), -20.0f);
    EXPECT_EQ(compressor.ui.groupLabel, nullptr);
    EXPECT_EQ(compressor.sampleRate, 48000);
    expectMemoriesZero(compressor);
}

TYPED_TEST(Registry, entriesAddressTheNamedFieldsInOrder)
{
    TypeParam compressor(48000.0f);
    const std::vector<float*> controls{&compressor.ratio, &compressor.threshold, &compressor.attack,
                                       &compressor.release, &compressor.outputGain};
    const std::vector<float*> meters{&compressor.levelMeter, &compressor.gainMeter};
    EXPECT_EQ(compressor.ui.controls, controls);
    EXPECT_EQ(compressor.ui.meters, meters);
}

struct SetControlCase
{
    int index;
    float value;
    bool changed;
    float stored;
};

TYPED_TEST(Registry, setControlStoresOnlyChangesBeyondTheDeadBandAndNeverClamps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SetControlCase cases[] = {
        {1, -20.00005f, false, -20.0f}, {1, -20.0002f, true, -20.0002f},
        {0, 0.5f, true, 0.5f},   // below the declared minimum of 1
        {0, 60.0f, true, 60.0f}, // above the declared maximum of 20
        {1, nan, false, -20.0f},        {4, nan, false, 0.0f},
        {3, 500.0f, true, 500.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " value " << c.value);
        TypeParam compressor(48000.0f);
        EXPECT_EQ(compressor.setControl(c.index, c.value), c.changed);
        EXPECT_EQ(bitsOf(compressor.getControl(c.index)), bitsOf(c.stored));
    }
}

TYPED_TEST(Registry, tinyStepsChangeNothingUntilTheirSumExceedsTheDeadBand)
{
    TypeParam compressor(48000.0f);
    EXPECT_FALSE(compressor.setControl(1, -20.00004f));
    EXPECT_FALSE(compressor.setControl(1, -20.00008f));
    EXPECT_EQ(compressor.getControl(1), -20.0f);
    EXPECT_TRUE(compressor.setControl(1, -20.00012f));
    EXPECT_EQ(compressor.getControl(1), -20.00012f);
}

TYPED_TEST(Registry, setControlDirectStoresEvenTheSmallestChange)
{
    TypeParam compressor(48000.0f);
    compressor.setControlDirect(1, -20.00001f);
    EXPECT_EQ(compressor.getControl(1), -20.00001f);
    EXPECT_EQ(compressor.threshold, -20.00001f);
}

TYPED_TEST(Registry, accessOutsideTheEntriesThrowsOutOfRange)
{
    TypeParam compressor(48000.0f);
    EXPECT_THROW(compressor.getControl(5), std::out_of_range);
    EXPECT_THROW(compressor.getControl(-1), std::out_of_range);
    EXPECT_THROW(compressor.setControl(5, 1.0f), std::out_of_range);
    EXPECT_THROW(compressor.setControlDirect(-1, 1.0f), std::out_of_range);
    EXPECT_THROW(compressor.getMeter(2), std::out_of_range);
    EXPECT_THROW(compressor.getMeter(-1), std::out_of_range);
}

TYPED_TEST(Registry, reinitKeepsControlsAndMetersAndClearsTheMemories)
{
    TypeParam compressor(48000.0f);
    ASSERT_TRUE(compressor.setControl(3, 500.0f));
    ASSERT_TRUE(compressor.setControl(0, 4.0f));
    runSomeAudio(compressor);
    const float levelMeter = compressor.getMeter(0);
    const float gainMeter = compressor.getMeter(1);
    ASSERT_NE(compressor.envelopeMemory[3], 0.0f);

    compressor.reinit();

    EXPECT_EQ(compressor.getControl(3), 500.0f);
    EXPECT_EQ(compressor.getControl(0), 4.0f);
    EXPECT_EQ(bitsOf(compressor.getMeter(0)), bitsOf(levelMeter));
    EXPECT_EQ(bitsOf(compressor.getMeter(1)), bitsOf(gainMeter));
    expectMemoriesZero(compressor);
}

TYPED_TEST(Registry, reinitAfterANewSampleRateChangesTheRateConstantsAndKeepsTheControls)
{
    TypeParam compressor(48000.0f);
    const float values[] = {3.0f, -12.5f, 10.0f, 250.0f, 6.0f};
    for (int i = 0; i < 5; ++i)
        compressor.setControlDirect(i, values[i]);

    compressor.sampleRate = 44100;
    compressor.reinit();

    EXPECT_EQ(compressor.sampleRate, 44100);
    EXPECT_EQ(compressor.rateClamped, 44100);
    EXPECT_EQ(bitsOf(compressor.invRate), bitsOf(1.0f / 44100.0f));
    EXPECT_EQ(bitsOf(compressor.twiceInvRate), bitsOf(2.0f / 44100.0f));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bitsOf(compressor.getControl(i)), bitsOf(values[i])) << "control " << i;
}

TYPED_TEST(Registry, constructionTruncatesTheRateAndSaturatesWhatAnIntCannotHold)
{
    const struct
    {
        float rate;
        std::int32_t stored;
        std::int32_t clamped;
    } cases[] = {
        {44100.9f, 44100, 44100},
        {-0.5f, 0, 1},
        {std::numeric_limits<float>::quiet_NaN(), 0, 1},
        {1e10f, std::numeric_limits<std::int32_t>::max(), 192000},
        {-1e10f, std::numeric_limits<std::int32_t>::min(), 1},
    };
    for (const auto& c : cases)
    {
        TypeParam compressor(c.rate);
        EXPECT_EQ(compressor.sampleRate, c.stored) << c.rate;
        EXPECT_EQ(compressor.rateClamped, c.clamped) << c.rate;
    }
}

// Records every call as text, naming each value address by the field it points at.
class RecordingUI final : public UI
{
public:
    explicit RecordingUI(std::map<const float*, std::string> names) : fieldNames(std::move(names)) {}

    void openGroup1(const char* label) override { record("openGroup1(" + std::string(label) + ")"); }
    void openGroup2(const char* label) override { record("openGroup2(" + std::string(label) + ")"); }
    void openGroup3(const char* label) override { record("openGroup3(" + std::string(label) + ")"); }
    void closeGroup() override { record("closeGroup()"); }
    void addControl1(const char* label, float* v) override { record("addControl1(" + text(label, v) + ")"); }
    void addControl2(const char* label, float* v) override { record("addControl2(" + text(label, v) + ")"); }
    void addSlider1(const char* l, float* v, float i, float mn, float mx, float s) override
    {
        record("addSlider1(" + slider(l, v, i, mn, mx, s) + ")");
    }
    void addSlider2(const char* l, float* v, float i, float mn, float mx, float s) override
    {
        record("addSlider2(" + slider(l, v, i, mn, mx, s) + ")");
    }
    void addSlider3(const char* l, float* v, float i, float mn, float mx, float s) override
    {
        record("addSlider3(" + slider(l, v, i, mn, mx, s) + ")");
    }
    void addMeter1(const char* l, float* v, float mn, float mx) override
    {
        record("addMeter1(" + text(l, v) + "," + number(mn) + "," + number(mx) + ")");
    }
    void addMeter2(const char* l, float* v, float mn, float mx) override
    {
        record("addMeter2(" + text(l, v) + "," + number(mn) + "," + number(mx) + ")");
    }
    void annotate(float* v, const char* key, const char* value) override
    {
        record("annotate(" + fieldNames.at(v) + "," + key + "," + value + ")");
    }

    std::vector<std::string> calls;

private:
    void record(std::string call) { calls.push_back(std::move(call)); }
    std::string text(const char* label, float* v) const
    {
        return std::string(label) + "," + fieldNames.at(v);
    }
    static std::string number(float v)
    {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        return std::string(buffer, end);
    }
    std::string slider(const char* l, float* v, float i, float mn, float mx, float s) const
    {
        return text(l, v) + "," + number(i) + "," + number(mn) + "," + number(mx) + "," + number(s);
    }

    std::map<const float*, std::string> fieldNames;
};

TYPED_TEST(Registry, describesItsChannelsGroupControlsAndMetersInTheFixedCallSequence)
{
    TypeParam compressor(48000.0f);
    const bool stereo = compressor.numInputs() == 2;
    EXPECT_EQ(compressor.numInputs(), (std::is_same_v<TypeParam, StereoCompressor> ? 2 : 1));
    EXPECT_EQ(compressor.numOutputs(), compressor.numInputs());

    RecordingUI recorder({{&compressor.ratio, "ratio"},
                          {&compressor.threshold, "threshold"},
                          {&compressor.attack, "attack"},
                          {&compressor.release, "release"},
                          {&compressor.outputGain, "outputGain"},
                          {&compressor.levelMeter, "levelMeter"},
                          {&compressor.gainMeter, "gainMeter"}});
    compressor.describeControls(recorder);

    const std::vector<std::string> expected{
        stereo ? "openGroup3(system_compressor)" : "openGroup3(compressor_mono)",
        "annotate(ratio,0,)",
        "annotate(ratio,style,slider)",
        "annotate(ratio,tooltip,A compression Ratio of N means that for each N dB increase in input signal "
        "level above Threshold, the output level goes up 1 dB)",
        "addSlider2(Ratio,ratio,2,1,20,0.1)",
        "annotate(threshold,1,)",
        "annotate(threshold,style,slider)",
        "annotate(threshold,tooltip,When the signal level exceeds the Threshold (in dB), its level is "
        "compressed according to the Ratio)",
        "annotate(threshold,unit,dB)",
        "addSlider2(Threshold,threshold,-20,-20,20,0.1)",
        "annotate(attack,2,)",
        "annotate(attack,style,slider)",
        "annotate(attack,tooltip,Time constant in ms (1/e smoothing time) for the compression gain to "
        "approach (exponentially) a new lower target level (the compression `kicking in'))",
        "annotate(attack,unit,ms)",
        "addSlider2(Attack,attack,50.148,0,500,0.1)",
        "annotate(release,3,)",
        "annotate(release,style,slider)",
        "annotate(release,tooltip,Time constant in ms (1/e smoothing time) for the compression gain to "
        "approach (exponentially) a new higher target level (the compression 'releasing'))",
        "annotate(release,unit,ms)",
        "addSlider2(Release,release,100.237,0,1000,0.1)",
        "annotate(outputGain,5,)",
        "annotate(outputGain,tooltip,The compressed-signal output level is increased by this amount (in dB) "
        "to make up for the level lost due to compression)",
        "annotate(outputGain,unit,dB)",
        "addSlider2(Output Gain,outputGain,0,-40,40,0.1)",
        "annotate(levelMeter,0,)",
        "annotate(levelMeter,7,)",
        "addMeter1(Gakk,levelMeter,-50,10)",
        "annotate(gainMeter,1,)",
        "annotate(gainMeter,7,)",
        "addMeter1(Gakk,gainMeter,-50,10)",
        "closeGroup()",
    };
    EXPECT_EQ(recorder.calls, expected);
}

TEST(MyUI, collectsEveryKindOfControlInCallOrderAndStartsMetersAtTheirMidpoint)
{
    MyUI ui;
    float a = 0, b = 0, c = 0, d = 0, e = 0, m1 = 0, m2 = 0;
    ui.openGroup1("one");
    EXPECT_STREQ(ui.groupLabel, "one");
    ui.openGroup2("two");
    EXPECT_STREQ(ui.groupLabel, "two");
    ui.addControl1("a", &a);
    ui.addControl2("b", &b);
    ui.addSlider1("c", &c, 1, 2, 3, 4);
    ui.addSlider2("d", &d, 1, 2, 3, 4);
    ui.addSlider3("e", &e, 1, 2, 3, 4);
    ui.addMeter1("m1", &m1, -50, 10);
    ui.addMeter2("m2", &m2, 1, 4);
    ui.annotate(&a, "key", "value");
    ui.closeGroup();

    EXPECT_EQ(ui.groupLabel, nullptr);
    EXPECT_EQ(ui.controls, (std::vector<float*>{&a, &b, &c, &d, &e}));
    EXPECT_EQ(ui.meters, (std::vector<float*>{&m1, &m2}));
    EXPECT_EQ(m1, -20.0f);
    EXPECT_EQ(m2, 2.5f);
    EXPECT_EQ(a + b + c + d + e, 0.0f); // controls keep their values
}

} // namespace
