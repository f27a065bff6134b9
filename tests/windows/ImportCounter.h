// Counts the heap allocations a loaded DLL makes, by pointing the allocation functions in its import
// table (the C runtime's malloc family, the Windows heap functions) at counting forwarders. A DLL
// built with -static carries its own operator new, which a replacement in the test program cannot
// reach; its calls into the C runtime and the system's heap it cannot avoid.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dovrik_windows_test
{
class ImportCounter
{
public:
    // Hooks the imports of the loaded module with this file name (no directory). functions() lists
    // what was hooked; empty if the module is not loaded or imports none of them.
    explicit ImportCounter(const std::wstring& moduleName);
    // Puts the original functions back.
    ~ImportCounter();
    ImportCounter(const ImportCounter&) = delete;
    ImportCounter& operator=(const ImportCounter&) = delete;

    const std::vector<std::string>& functions() const { return hooked; }

    // Allocations through the hooked functions, on any thread, between start and stop.
    static void start() noexcept;
    static std::size_t stop() noexcept;

private:
    struct Slot
    {
        void** address;
        void* original;
    };
    std::vector<Slot> slots;
    std::vector<std::string> hooked;
};
} // namespace dovrik_windows_test
