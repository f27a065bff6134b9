#include "PluginHost.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dovrik::vst2host
{
namespace
{
using EntryFunction = AEffect* (*)(audioMasterCallback);

// The plug-in being loaded on this thread. Its entry function calls the host before it has returned
// the effect (the framework asks for audioMasterVersion with a null effect), so those calls are
// recorded against the plug-in that is being loaded, though they get the default answers.
thread_local LoadedPlugin* loadingOnThisThread = nullptr;

// The platform's library loader: dlopen on Linux, LoadLibraryW on Windows, behind one interface.
#if defined(_WIN32)
void* openLibrary(const std::filesystem::path& file, std::string& reason)
{
    // The full path, so that Windows loads this very file and not one of the same name on its search
    // path; no error dialog for a file that is no DLL.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(file.wstring().c_str());
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (module == nullptr)
    {
        // One line, like dlerror's: the file, the system's text without its line break, the code.
        std::array<char, 512> text{};
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                           text.data(), static_cast<DWORD>(text.size()), nullptr);
        std::string message(text.data(), length);
        while (!message.empty() &&
               (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
            message.pop_back();
        reason = file.string() + ": " + (message.empty() ? "" : message + " ") + "(Windows error " +
                 std::to_string(code) + ")";
    }
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* openLibrary(const std::filesystem::path& file, std::string& reason)
{
    dlerror();
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* text = dlerror();
        reason = text != nullptr ? text : file.string();
    }
    return library;
}

void* findSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void closeLibrary(void* library)
{
    dlclose(library);
}
#endif

void copyText(void* destination, const char* text, std::size_t capacity)
{
    if (destination == nullptr)
        return;
    auto* out = static_cast<char*>(destination);
    std::strncpy(out, text, capacity - 1);
    out[capacity - 1] = '\0';
}
} // namespace

std::unique_ptr<LoadedPlugin> LoadedPlugin::load(const std::string& path, std::string& error)
{
    std::error_code ignored;
    const std::filesystem::path file(path);
    if (!std::filesystem::exists(file, ignored))
    {
        error = "no such file: " + path;
        return nullptr;
    }

    // The loaders search their library path for a name without a directory; the host means this very
    // file.
    const auto absolute = std::filesystem::absolute(file, ignored);
    std::string reason;
    void* library = openLibrary(absolute, reason);
    if (library == nullptr)
    {
        error = "cannot load the library: " + reason;
        return nullptr;
    }

    void* symbol = findSymbol(library, "VSTPluginMain");
    if (symbol == nullptr)
        symbol = findSymbol(library, "main");
    if (symbol == nullptr)
    {
        closeLibrary(library);
        error = "no entry function (VSTPluginMain or main) in " + path;
        return nullptr;
    }

    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    plugin->library = library;

    loadingOnThisThread = plugin.get();
    AEffect* effect = std::bit_cast<EntryFunction>(symbol)(&LoadedPlugin::hostCallback);
    loadingOnThisThread = nullptr;

    if (effect == nullptr)
    {
        error = "the entry function of " + path + " returned no effect";
        return nullptr;
    }
    if (effect->magic != kEffectMagic)
    {
        error = "the entry function of " + path + " returned an effect without the VstP magic number";
        // Whatever it returned may still be alive and run code of the library, which therefore stays
        // loaded.
        plugin->library = nullptr;
        return nullptr;
    }

    // resvd1 is the host's own field: from here on the callback finds this plug-in through it.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(plugin.get());
    plugin->aeffect = effect;
    return plugin;
}

LoadedPlugin::~LoadedPlugin()
{
    if (aeffect != nullptr)
    {
        suspend();
        dispatch(effClose);
        aeffect = nullptr;
    }
    if (library != nullptr)
        closeLibrary(library);
}

VstIntPtr LoadedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

void LoadedPlugin::open(double sampleRate, int maxBlockSize)
{
    suspend();
    hostSampleRate = sampleRate;
    hostBlockSize = maxBlockSize;
    if (!opened)
    {
        dispatch(effOpen);
        opened = true;
    }
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlockSize);
    dispatch(effMainsChanged, 0, 1);
    resumed = true;
}

void LoadedPlugin::suspend()
{
    if (!resumed)
        return;
    dispatch(effMainsChanged, 0, 0);
    resumed = false;
}

std::string LoadedPlugin::getString(VstInt32 opcode, VstInt32 index)
{
    std::array<char, 1024> buffer{};
    dispatch(opcode, index, 0, buffer.data());
    buffer.back() = '\0';
    return buffer.data();
}

std::vector<unsigned char> LoadedPlugin::getChunk(VstInt32 index)
{
    void* data = nullptr;
    const auto size = dispatch(effGetChunk, index, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return {bytes, bytes + size};
}

VstIntPtr LoadedPlugin::setChunk(const void* data, std::size_t size, VstInt32 index)
{
    return dispatch(effSetChunk, index, static_cast<VstIntPtr>(size), const_cast<void*>(data));
}

float LoadedPlugin::getParameter(VstInt32 index)
{
    return aeffect->getParameter(aeffect, index);
}

void LoadedPlugin::setParameter(VstInt32 index, float value)
{
    aeffect->setParameter(aeffect, index, value);
}

void LoadedPlugin::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    aeffect->processReplacing(aeffect, inputs, outputs, frames);
}

std::vector<HostCall> LoadedPlugin::hostCalls() const
{
    const std::lock_guard lock(callsLock);
    return calls;
}

std::size_t LoadedPlugin::countHostCalls(VstInt32 opcode) const
{
    const std::lock_guard lock(callsLock);
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [opcode](const HostCall& call) { return call.opcode == opcode; }));
}

void LoadedPlugin::clearHostCalls()
{
    const std::lock_guard lock(callsLock);
    calls.clear();
}

void LoadedPlugin::record(const HostCall& call)
{
    if (!recordCalls.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(callsLock);
    calls.push_back(call);
}

VstIntPtr VSTCALLBACK LoadedPlugin::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                 VstIntPtr value, void* ptr, float opt)
{
    auto* tagged = effect != nullptr ? reinterpret_cast<LoadedPlugin*>(effect->resvd1) : nullptr;
    auto* recorder = tagged != nullptr ? tagged : loadingOnThisThread;
    if (recorder != nullptr)
        recorder->record({opcode, index, value, opt});
    return answer(tagged, opcode, ptr);
}

VstIntPtr LoadedPlugin::answer(const LoadedPlugin* plugin, VstInt32 opcode, void* ptr)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(plugin != nullptr ? plugin->hostSampleRate : defaultSampleRate);
    case audioMasterGetBlockSize:
        return plugin != nullptr ? plugin->hostBlockSize : defaultBlockSize;
    case audioMasterGetCurrentProcessLevel:
        return plugin != nullptr ? plugin->hostProcessLevel : defaultProcessLevel;
    case audioMasterGetVendorString:
        copyText(ptr, hostName, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, hostName, kVstMaxProductStrLen);
        return 1;
    case audioMasterGetTime: // no transport: the plug-in gets no time information
    case audioMasterCanDo:   // the host claims no optional capability
    default:
        return 0;
    }
}
} // namespace dovrik::vst2host
