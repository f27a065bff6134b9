// A built plug-in library opened a second time, as a host opens it, and its entry functions found
// by name: dlopen and dlsym on Linux, LoadLibrary and GetProcAddress on Windows.
#pragma once

#include "PluginHost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dovrik_test
{
class EntryLibrary
{
public:
    using Entry = AEffect* (*)(audioMasterCallback);

    explicit EntryLibrary(const char* path)
#if defined(_WIN32)
        : handle(LoadLibraryA(path))
#else
        : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
#endif
    {
    }
    ~EntryLibrary()
    {
        if (handle == nullptr)
            return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle));
#else
        dlclose(handle);
#endif
    }
    EntryLibrary(const EntryLibrary&) = delete;
    EntryLibrary& operator=(const EntryLibrary&) = delete;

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
} // namespace dovrik_test
