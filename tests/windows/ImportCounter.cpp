#include "ImportCounter.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <malloc.h>

namespace dovrik_windows_test
{
namespace
{
std::atomic<bool> counting{false};
std::atomic<std::size_t> counted{0};

void note() noexcept
{
    if (counting.load(std::memory_order_relaxed))
        counted.fetch_add(1, std::memory_order_relaxed);
}

// The original of each hooked function, filled in before its slot is rewritten.
using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using AlignedMalloc = void* (*)(std::size_t, std::size_t);
using AlignedRealloc = void* (*)(void*, std::size_t, std::size_t);
using HeapAllocFunction = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFunction = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using LocalAllocFunction = HLOCAL(WINAPI*)(UINT, SIZE_T);
using VirtualAllocFunction = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);

Malloc originalMalloc;
Calloc originalCalloc;
Realloc originalRealloc;
AlignedMalloc originalAlignedMalloc;
AlignedRealloc originalAlignedRealloc;
HeapAllocFunction originalHeapAlloc;
HeapReAllocFunction originalHeapReAlloc;
LocalAllocFunction originalLocalAlloc;
LocalAllocFunction originalGlobalAlloc;
VirtualAllocFunction originalVirtualAlloc;

void* countedMalloc(std::size_t size)
{
    note();
    return originalMalloc(size);
}
void* countedCalloc(std::size_t count, std::size_t size)
{
    note();
    return originalCalloc(count, size);
}
void* countedRealloc(void* p, std::size_t size)
{
    note();
    return originalRealloc(p, size);
}
void* countedAlignedMalloc(std::size_t size, std::size_t alignment)
{
    note();
    return originalAlignedMalloc(size, alignment);
}
void* countedAlignedRealloc(void* p, std::size_t size, std::size_t alignment)
{
    note();
    return originalAlignedRealloc(p, size, alignment);
}
LPVOID WINAPI countedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    note();
    return originalHeapAlloc(heap, flags, size);
}
LPVOID WINAPI countedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID p, SIZE_T size)
{
    note();
    return originalHeapReAlloc(heap, flags, p, size);
}
HLOCAL WINAPI countedLocalAlloc(UINT flags, SIZE_T size)
{
    note();
    return originalLocalAlloc(flags, size);
}
HLOCAL WINAPI countedGlobalAlloc(UINT flags, SIZE_T size)
{
    note();
    return originalGlobalAlloc(flags, size);
}
LPVOID WINAPI countedVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect)
{
    note();
    return originalVirtualAlloc(address, size, type, protect);
}

struct Hook
{
    const char* name;
    void** original;
    void* replacement;
};

const Hook hooks[] = {
    {"malloc", reinterpret_cast<void**>(&originalMalloc), reinterpret_cast<void*>(&countedMalloc)},
    {"calloc", reinterpret_cast<void**>(&originalCalloc), reinterpret_cast<void*>(&countedCalloc)},
    {"realloc", reinterpret_cast<void**>(&originalRealloc), reinterpret_cast<void*>(&countedRealloc)},
    {"_aligned_malloc", reinterpret_cast<void**>(&originalAlignedMalloc),
     reinterpret_cast<void*>(&countedAlignedMalloc)},
    {"_aligned_realloc", reinterpret_cast<void**>(&originalAlignedRealloc),
     reinterpret_cast<void*>(&countedAlignedRealloc)},
    {"HeapAlloc", reinterpret_cast<void**>(&originalHeapAlloc), reinterpret_cast<void*>(&countedHeapAlloc)},
    {"HeapReAlloc", reinterpret_cast<void**>(&originalHeapReAlloc),
     reinterpret_cast<void*>(&countedHeapReAlloc)},
    {"LocalAlloc", reinterpret_cast<void**>(&originalLocalAlloc),
     reinterpret_cast<void*>(&countedLocalAlloc)},
    {"GlobalAlloc", reinterpret_cast<void**>(&originalGlobalAlloc),
     reinterpret_cast<void*>(&countedGlobalAlloc)},
    {"VirtualAlloc", reinterpret_cast<void**>(&originalVirtualAlloc),
     reinterpret_cast<void*>(&countedVirtualAlloc)},
};

void writeSlot(void** slot, void* value)
{
    DWORD previous = 0;
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &previous);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), previous, &previous);
}
} // namespace

ImportCounter::ImportCounter(const std::wstring& moduleName)
{
    auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(moduleName.c_str()));
    if (base == nullptr)
        return;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return;
    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import)
    {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses)
        {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(byName->Name);
            for (const Hook& hook : hooks)
            {
                if (std::strcmp(name, hook.name) != 0)
                    continue;
                auto** slot = reinterpret_cast<void**>(&addresses->u1.Function);
                *hook.original = *slot;
                slots.push_back({slot, *slot});
                writeSlot(slot, hook.replacement);
                hooked.push_back(std::string(reinterpret_cast<const char*>(base + import->Name)) + "!" +
                                 name);
            }
        }
    }
}

ImportCounter::~ImportCounter()
{
    for (const Slot& slot : slots)
        writeSlot(slot.address, slot.original);
}

void ImportCounter::start() noexcept
{
    counted.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_relaxed);
}

std::size_t ImportCounter::stop() noexcept
{
    counting.store(false, std::memory_order_relaxed);
    return counted.load(std::memory_order_relaxed);
}
} // namespace dovrik_windows_test
