// The six host parameters of each built plug-in as a host sees them through the raw interface:
// names, labels, default values and texts, the texts of set values, and typed-in texts.
#include "DeliverableFixture.h"

#include <cmath>
#include <optional>
#include <string>

using dovrik_host_test::DeliverableTest;

namespace
{
constexpr VstInt32 ratio = 0, threshold = 1, attack = 2, release = 3, makeup = 4, bypass = 5;

std::string display(dovrik::vst2host::LoadedPlugin& plugin, VstInt32 index)
{
    return plugin.getString(effGetParamDisplay, index);
}
} // namespace

class Parameters : public DeliverableTest
{
};

TEST_P(Parameters, areTheSixNamedAutomatableParametersWithEmptyLabels)
{
    const char* names[] = {"Ratio", "Threshold", "Attack", "Release", "Makeup Gain", "Bypass"};
    for (VstInt32 i = 0; i < 6; ++i)
    {
        EXPECT_EQ(plugin->getString(effGetParamName, i), names[i]);
        EXPECT_EQ(plugin->getString(effGetParamLabel, i), "") << names[i];
        EXPECT_EQ(plugin->dispatch(effCanBeAutomated, i), 1) << names[i];
    }
}

TEST_P(Parameters, startAtTheDefaultValuesAndTexts)
{
    const float values[] = {0.7542373f, 0.25f, 0.24759097f, 0.41227183f, 0.5f, 0.0f};
    const char* texts[] = {"2.0:1", "-20.0 dB", "50.1 ms", "100.2 ms", "0.0 dB", "Off"};
    for (VstInt32 i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(plugin->getParameter(i), values[i], 1e-6) << i;
        EXPECT_EQ(display(*plugin, i), texts[i]) << i;
    }
}

TEST_P(Parameters, showTheTextOfEachHostValueAndReadItBack)
{
    struct Case
    {
        VstInt32 index;
        float value;
        const char* text;
        std::optional<float> readBack; // exact where the mapping returns the value itself
    };
    const Case cases[] = {
        {ratio, 0.0f, "1:60.0", {}},         {ratio, 0.25f, "1:2.0", {}},
        {ratio, 0.5f, "1.0:1", 0.5f},        {ratio, 1.0f, "60.0:1", 1.0f},
        {threshold, 0.0f, "-40.0 dB", 0.0f}, {threshold, 0.5f, "0.0 dB", 0.5f},
        {threshold, 1.0f, "+40.0 dB", 1.0f}, {threshold, 0.4995f, "-0.0 dB", {}},
        {makeup, 0.0f, "-80.0 dB", 0.0f},    {makeup, 1.0f, "+80.0 dB", 1.0f},
        {makeup, 0.5003f, "+0.0 dB", {}},    {attack, 0.0f, "0.0 ms", {}},
        {attack, 0.5f, "134.5 ms", {}},      {attack, 1.0f, "500.0 ms", {}},
        {release, 0.5f, "134.5 ms", {}},     {bypass, 0.49f, "Off", 0.0f},
        {bypass, 0.5f, "On", 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("parameter " + std::to_string(c.index) + " at " + std::to_string(c.value));
        plugin->setParameter(c.index, c.value);
        EXPECT_EQ(display(*plugin, c.index), c.text);
        if (c.readBack)
            EXPECT_EQ(plugin->getParameter(c.index), *c.readBack);
        else
            EXPECT_NEAR(plugin->getParameter(c.index), c.value, 1e-6);
    }
}

TEST_P(Parameters, moveToTypedTextsAndStayPutForTextsThatAreNoValue)
{
    struct Case
    {
        VstInt32 index;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {threshold, "-12 dB", "-12.0 dB"},
        {ratio, "4:1", "4.0:1"},
        {ratio, "1:2", "1:2.0"},
        {attack, "30 ms", "30.0 ms"},
        {bypass, "On", "On"},
        {threshold, "loud", "-12.0 dB"},
        {ratio, "", "1:2.0"},
        {attack, "ms", "30.0 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\" into parameter " + std::to_string(c.index));
        EXPECT_EQ(plugin->dispatch(effString2Parameter, c.index, 0, const_cast<char*>(c.typed)), 1);
        EXPECT_EQ(display(*plugin, c.index), c.text);
    }
    EXPECT_EQ(plugin->getParameter(threshold), 0.35f); // (-12 + 40) / 80
    EXPECT_EQ(plugin->getParameter(bypass), 1.0f);
}

TEST_P(Parameters, holdTypedValuesToTheirRangeAndRefuseARatioThatIsNotPositive)
{
    struct Case
    {
        VstInt32 index;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {ratio, "3:1", "3.0:1"},          {ratio, "0", "3.0:1"},
        {ratio, "-0", "3.0:1"},           {ratio, "1e-30", "1:60.0"},
        {ratio, "0.001", "1:60.0"},       {ratio, "1000", "60.0:1"},
        {threshold, "-1000", "-40.0 dB"}, {threshold, "1e30 dB", "+40.0 dB"},
        {attack, "-5 ms", "0.0 ms"},      {release, "1e9", "500.0 ms"},
        {makeup, "+800 dB", "+80.0 dB"},  {makeup, "-81 dB", "-80.0 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\" into parameter " + std::to_string(c.index));
        plugin->dispatch(effString2Parameter, c.index, 0, const_cast<char*>(c.typed));
        EXPECT_EQ(display(*plugin, c.index), c.text);
        const float value = plugin->getParameter(c.index);
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << value;
    }
}

TEST_P(Parameters, doNotEchoTheHostsOwnWritesBackAsAutomation)
{
    plugin->clearHostCalls();
    plugin->setParameter(threshold, 0.375f);
    plugin->setParameter(bypass, 1.0f);
    plugin->dispatch(effString2Parameter, ratio, 0, const_cast<char*>("3:1"));
    EXPECT_EQ(plugin->countHostCalls(audioMasterAutomate), 0u);
    EXPECT_EQ(display(*plugin, threshold), "-10.0 dB");
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Parameters, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
