// The saved state of each built plug-in as the host stores it: the chunk from effGetChunk restores
// every parameter in a fresh instance, and chunks that are empty, cut short or foreign change
// nothing.
#include "DeliverableFixture.h"

#include <array>
#include <random>
#include <string>
#include <vector>

using dovrik_host_test::DeliverableTest;

namespace
{
struct Snapshot
{
    std::array<float, 6> values{};
    std::array<std::string, 6> texts;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(dovrik::vst2host::LoadedPlugin& plugin)
{
    Snapshot s;
    for (VstInt32 i = 0; i < 6; ++i)
    {
        s.values[static_cast<std::size_t>(i)] = plugin.getParameter(i);
        s.texts[static_cast<std::size_t>(i)] = plugin.getString(effGetParamDisplay, i);
    }
    return s;
}

void PrintTo(const Snapshot& s, std::ostream* out)
{
    for (std::size_t i = 0; i < 6; ++i)
        *out << s.values[i] << " \"" << s.texts[i] << "\"  ";
}

void setNonDefaults(dovrik::vst2host::LoadedPlugin& plugin)
{
    const float values[] = {0.9f, 0.6125f, 0.1f, 0.8f, 0.55f, 1.0f};
    for (VstInt32 i = 0; i < 6; ++i)
        plugin.setParameter(i, values[i]);
}
} // namespace

class Chunk : public DeliverableTest
{
};

TEST_P(Chunk, restoresEveryParameterAndTextInAFreshInstance)
{
    setNonDefaults(*plugin);
    const auto saved = snapshot(*plugin);
    for (const VstInt32 index : {0, 1}) // the whole bank, and the current program only
    {
        SCOPED_TRACE("chunk index " + std::to_string(index));
        const auto chunk = plugin->getChunk(index);
        ASSERT_FALSE(chunk.empty());

        const auto fresh = dovrik_host_test::loadAndOpen(GetParam().path);
        ASSERT_NE(fresh, nullptr);
        ASSERT_NE(snapshot(*fresh), saved);
        fresh->setChunk(chunk.data(), chunk.size(), index);
        EXPECT_EQ(snapshot(*fresh), saved);
    }
}

TEST_P(Chunk, thatIsEmptyCutShortOrForeignChangesNothing)
{
    setNonDefaults(*plugin);
    const auto valid = plugin->getChunk();
    ASSERT_GT(valid.size(), 16u);

    // A chunk another instance saved, so that a chunk that did get through would show.
    const auto other = dovrik_host_test::loadAndOpen(GetParam().path);
    ASSERT_NE(other, nullptr);
    const auto before = snapshot(*other);

    std::mt19937 random(7);
    std::vector<unsigned char> noise(200);
    for (auto& byte : noise)
        byte = static_cast<unsigned char>(random());
    std::vector<unsigned char> headerThenNoise(valid.begin(), valid.begin() + 8);
    headerThenNoise.insert(headerThenNoise.end(), noise.begin(), noise.end());
    std::string foreignXml(valid.begin() + 8, valid.end());
    foreignXml.replace(foreignXml.rfind('<') + 1, 6, "Foreig"); // the one element
    std::vector<unsigned char> foreign(valid.begin(), valid.begin() + 8);
    foreign.insert(foreign.end(), foreignXml.begin(), foreignXml.end());

    struct Case
    {
        const char* what;
        const void* data;
        std::size_t size;
    };
    const Case cases[] = {
        {"empty", valid.data(), 0},
        {"null", nullptr, 0},
        {"null with a size", nullptr, 64},
        {"header only", valid.data(), 8},
        {"first half", valid.data(), valid.size() / 2},
        {"random bytes", noise.data(), noise.size()},
        {"header then random bytes", headerThenNoise.data(), headerThenNoise.size()},
        {"another element name", foreign.data(), foreign.size()},
    };
    for (const auto& c : cases)
    {
        other->setChunk(c.data, c.size);
        EXPECT_EQ(snapshot(*other), before) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Chunk, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
