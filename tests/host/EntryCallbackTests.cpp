// Each built library's entry functions called as a careless host calls them, without a host
// callback, in a Linux build and in a Windows one under Wine: they return null under every name the
// library exports, and a host that then loads the library properly gets its effect.
#include "DeliverableFixture.h"
#include "EntryLibrary.h"

#include <string>
#include <vector>

namespace
{
using Entry = dovrik_test::EntryLibrary::Entry;

using Library = dovrik_test::EntryLibrary;

// The names the library exports its entry under: "main", the interface's old name, only on Linux.
std::vector<const char*> entryNames()
{
#if defined(_WIN32)
    return {"VSTPluginMain"};
#else
    return {"VSTPluginMain", "main"};
#endif
}

class EntryCallback : public ::testing::TestWithParam<dovrik_host_test::Deliverable>
{
};

TEST_P(EntryCallback, returnsNullWithoutAHostCallbackUnderEveryEntryName)
{
    const Library library(GetParam().path);
    ASSERT_TRUE(library.isOpen());
    for (const char* name : entryNames())
    {
        SCOPED_TRACE(name);
        const Entry entry = library.entry(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(nullptr), nullptr);
        EXPECT_EQ(entry(nullptr), nullptr);
    }
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(GetParam().path, error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->effect().magic, kEffectMagic);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, EntryCallback, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
} // namespace
