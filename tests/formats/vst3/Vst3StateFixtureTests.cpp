// Saved states written by the VST3 builds before the guard stood in front of the wrapper (the
// settings stereo-settings and mono-settings, and the defaults), loaded as a host restores a
// project: the component's setState, then the controller's setComponentState. Every setting reads
// as it was saved, and saving again writes the same bytes.

#include "Vst3TestSupport.h"

#include <fstream>
#include <iterator>

using namespace vst3_test;
using namespace Steinberg;

namespace
{
struct Setting
{
    Vst::ParamID id;
    double value;
    const char* text;
};

struct Fixture
{
    const char* file;
    int deliverable; // index into deliverables
    Setting settings[numParameters];
};

const Fixture fixtures[] = {
    {"stereo-settings.vst3state",
     0,
     {{108285963u, 0.799999952, "2.4:1"},
      {602006635u, 0.300000012, "-16.0 dB"},
      {740224584u, 0.100000001, "17.3 ms"},
      {1090594823u, 0.899999976, "395.2 ms"},
      {1065963785u, 0.649999976, "+24.0 dB"},
      {773352680u, 1, "On"}}},
    {"stereo-defaults.vst3state",
     0,
     {{108285963u, 0.754237294, "2.0:1"},
      {602006635u, 0.25, "-20.0 dB"},
      {740224584u, 0.247590974, "50.1 ms"},
      {1090594823u, 0.412271827, "100.2 ms"},
      {1065963785u, 0.5, "0.0 dB"},
      {773352680u, 0, "Off"}}},
    {"mono-settings.vst3state",
     1,
     {{108285963u, 0.249999985, "1:2.0"},
      {602006635u, 0.699999988, "+16.0 dB"},
      {740224584u, 0.550000012, "156.8 ms"},
      {1090594823u, 0.0500000045, "8.2 ms"},
      {1065963785u, 0.400000006, "-16.0 dB"},
      {773352680u, 0, "Off"}}},
};

std::vector<std::uint8_t> readFixture(const char* name)
{
    std::ifstream file(std::string(DOVRIK_VST3_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string text(Vst::IEditController& controller, Vst::ParamID id)
{
    Vst::String128 chars{};
    if (controller.getParamStringByValue(id, controller.getParamNormalized(id), chars) != kResultOk)
        return "?";
    std::string result;
    for (int i = 0; i < 128 && chars[i] != 0; ++i)
        result += static_cast<char>(chars[i]);
    return result;
}

TEST(Vst3SavedStates, loadEveryPinnedStateWithItsSettingsAndSaveItAgainUnchanged)
{
    for (const auto& fixture : fixtures)
    {
        SCOPED_TRACE(fixture.file);
        const auto bytes = readFixture(fixture.file);
        ASSERT_FALSE(bytes.empty());
        auto plugin = load(deliverables[fixture.deliverable]);
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->setState(bytes), kResultOk);
        vst3host::MemoryStream stream(bytes);
        EXPECT_EQ(plugin->controller->setComponentState(&stream), kResultOk);
        EXPECT_EQ(plugin->parameterIds().size(), static_cast<std::size_t>(numVst3Parameters));
        for (const auto& setting : fixture.settings)
        {
            EXPECT_FLOAT_EQ(static_cast<float>(plugin->controller->getParamNormalized(setting.id)),
                            static_cast<float>(setting.value))
                << setting.id;
            EXPECT_EQ(text(*plugin->controller, setting.id), setting.text) << setting.id;
        }
        EXPECT_EQ(plugin->getState(), bytes);
    }
}
} // namespace
