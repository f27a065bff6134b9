// The saved state of each built plug-in as the host stores it: the chunk from effGetChunk restores
// every parameter in a fresh instance, and chunks that are empty, cut short or foreign change
// nothing.
#include "ChunkFixtures.h"
#include "DeliverableFixture.h"

#include <array>
#include <cstdlib>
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

namespace
{
std::string lowerName(const dovrik_host_test::Deliverable& deliverable)
{
    return std::string(deliverable.testName) == "Stereo" ? "stereo" : "mono";
}

// A fresh instance set to the saved settings through the host values, as the fixture was made.
std::unique_ptr<dovrik::vst2host::LoadedPlugin>
instanceWith(const char* path, const dovrik_chunk_fixtures::SavedSettings& settings)
{
    auto plugin = dovrik_host_test::loadAndOpen(path);
    if (plugin != nullptr && settings.hostValues)
        for (VstInt32 i = 0; i < 6; ++i)
            plugin->setParameter(i, (*settings.hostValues)[static_cast<std::size_t>(i)]);
    return plugin;
}
} // namespace

// DOVRIK_WRITE_CHUNK_FIXTURES=1 writes the saved chunks afresh from the build under test: wanted only
// when the chunk format changes on purpose, since these files stand for projects users have saved.
TEST_P(Chunk, savedByAnEarlierBuildRestoresExactlyAndIsWrittenAgainByteForByte)
{
    const bool writeFixtures = std::getenv("DOVRIK_WRITE_CHUNK_FIXTURES") != nullptr;
    for (const auto& settings : dovrik_chunk_fixtures::savedSettings)
    {
        SCOPED_TRACE(settings.name);
        const auto path = dovrik_chunk_fixtures::savedChunkPath(lowerName(GetParam()), settings);
        const auto expected = instanceWith(GetParam().path, settings);
        ASSERT_NE(expected, nullptr);
        if (writeFixtures)
        {
            ASSERT_TRUE(dovrik_chunk_fixtures::writeChunk(path, expected->getChunk())) << path;
            continue;
        }
        const auto saved = dovrik_chunk_fixtures::readChunk(path);
        ASSERT_FALSE(saved.empty()) << path;
        EXPECT_EQ(expected->getChunk(), saved);
        EXPECT_EQ(expected->getChunk(1), saved);

        // Into an instance that holds other settings, so that a value left unrestored would show.
        const auto restored = dovrik_host_test::loadAndOpen(GetParam().path);
        ASSERT_NE(restored, nullptr);
        const float others[] = {0.3f, 0.45f, 0.6f, 0.15f, 0.35f, 1.0f - expected->getParameter(5)};
        for (VstInt32 i = 0; i < 6; ++i)
            restored->setParameter(i, others[i]);
        restored->setChunk(saved.data(), saved.size());
        EXPECT_EQ(snapshot(*restored), snapshot(*expected));
    }
}

// Chunks that hung a host's thread or read past their buffer, and chunks with one bad value: the
// first change nothing, the others everything but the bad value, which is never taken.
TEST_P(Chunk, thatIsDamagedChangesNothingOrOnlyItsGoodValues)
{
    const auto saved = dovrik_chunk_fixtures::savedSettings[1];
    const auto expected = instanceWith(GetParam().path, saved);
    ASSERT_NE(expected, nullptr);
    const struct
    {
        const char* name;
        int badIndex; // -1: the whole chunk is refused
    } cases[] = {
        {"hang-element-then-query", -1},
        {"hang-query-element-query", -1},
        {"hang-element-query-equals", -1},
        {"overread-hex-reference", -1},
        {"overread-hex-reference-digit", -1},
        {"overread-header-invalid-utf8", -1},
        {"number-ratio-double-minus", 0},
        {"number-ratio-zero", 0},
        {"number-threshold-huge-exponent", 1},
        {"number-threshold-inf", 1},
        {"number-attack-negative", 2},
        {"number-release-1e30", 3},
        {"number-makeup-1000", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto chunk = dovrik_chunk_fixtures::readChunk(dovrik_chunk_fixtures::damagedChunkPath(c.name));
        ASSERT_FALSE(chunk.empty());
        const auto fresh = dovrik_host_test::loadAndOpen(GetParam().path);
        ASSERT_NE(fresh, nullptr);
        const auto before = snapshot(*fresh);
        fresh->setChunk(chunk.data(), chunk.size());
        auto wanted = c.badIndex < 0 ? before : snapshot(*expected);
        if (c.badIndex >= 0)
        {
            const auto bad = static_cast<std::size_t>(c.badIndex);
            wanted.values[bad] = before.values[bad];
            wanted.texts[bad] = before.texts[bad];
        }
        EXPECT_EQ(snapshot(*fresh), wanted);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Chunk, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
