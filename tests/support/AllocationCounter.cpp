#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> allAllocations{0};
std::atomic<std::size_t> scopedAllocations{0};
std::atomic<std::size_t> windowAllocations{0};
std::atomic<bool> windowOpen{false};
thread_local bool scopeOpenOnThisThread = false; // constant-initialised: safe inside operator new

void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    allAllocations.fetch_add(1, std::memory_order_relaxed);
    if (scopeOpenOnThisThread)
        scopedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (windowOpen.load(std::memory_order_relaxed))
        windowAllocations.fetch_add(1, std::memory_order_relaxed);

    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}

constexpr std::size_t plain = alignof(std::max_align_t);
} // namespace

namespace dovrik_test
{
std::size_t allocationCount() noexcept
{
    return allAllocations.load(std::memory_order_relaxed);
}

CountedScope::CountedScope()
{
    scopeOpenOnThisThread = true;
}
CountedScope::~CountedScope()
{
    scopeOpenOnThisThread = false;
}
std::size_t countedAllocations() noexcept
{
    return scopedAllocations.load(std::memory_order_relaxed);
}

void startCountingAllocations() noexcept
{
    windowAllocations.store(0, std::memory_order_relaxed);
    windowOpen.store(true, std::memory_order_relaxed);
}

std::size_t stopCountingAllocations() noexcept
{
    windowOpen.store(false, std::memory_order_relaxed);
    return windowAllocations.load(std::memory_order_relaxed);
}
} // namespace dovrik_test

void* operator new(std::size_t size)
{
    return allocateOrThrow(size, plain);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size, plain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, plain);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
