// Each built library's entry functions called as a careless host calls them, without a host
// callback, in a Linux build and in a Windows one under Wine: they return null under every name the
// library exports, and a host that then loads the library properly gets its effect.
#include "DeliverableFixture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>
#include <vector>

namespace
{
using Entry = AEffect* (*)(audioMasterCallback);

// The library opened a second time, as a host opens it, for its entry functions.
class Library
{
public:
    explicit Library(const char* path)
#if defined(_WIN32)
        : handle(LoadLibraryA(path))
#else
        : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
#endif
    {
    }
    ~Library()
    {
        if (handle == nullptr)
            return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle));
#else
        dlclose(handle);
#endif
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool isOpen() const
    {
        return handle != nullptr;
    }

    Entry entry(const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<Entry>(
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
#else
        return reinterpret_cast<Entry>(dlsym(handle, name));
#endif
    }

private:
    void* handle;
};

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
