#pragma once
// Whole-value access to a float shared between threads: controls and meters stay plain float
// fields (so the registry can hold their addresses), and every access goes through these.

#include <atomic>

namespace dovrik_compressor
{

static_assert(std::atomic_ref<float>::is_always_lock_free);
static_assert(std::atomic_ref<float>::required_alignment == alignof(float));

inline float loadRelaxed(float& value) noexcept
{
    return std::atomic_ref<float>(value).load(std::memory_order_relaxed);
}

inline void storeRelaxed(float& value, float newValue) noexcept
{
    std::atomic_ref<float>(value).store(newValue, std::memory_order_relaxed);
}

} // namespace dovrik_compressor
