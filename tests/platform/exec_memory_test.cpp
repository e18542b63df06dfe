/*
 * Checks that ExecMemory copies machine code into read-and-execute pages, unmaps them when the
 * owning object is destroyed, and passes ownership on by move, by Release and by Adopt.
 * PermissionsAt reads each page's protection back from the operating system, so the tests see the
 * real mapping and not ExecMemory's own account of it.
 */
#include "platform/memory/exec_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace melvara::platform {
namespace {

// Permissions of the mapping that holds `address`, as /proc/self/maps shows
// them ("r-xp"), or "" when nothing is mapped there.
#if defined(_WIN32)
std::string PermissionsAt(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION info{};
    // A zero return means the query failed; reserved or free regions also count as unmapped, since
    // only committed pages can hold code.
    if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) == 0 ||
        info.State != MEM_COMMIT) {
        return "";
    }
    // Windows protections are turned into the /proc/self/maps spelling so both systems compare the
    // same strings; any other protection gives "?", which no test expects.
    switch (info.Protect) {
        case PAGE_EXECUTE_READ:
            return "r-xp";
        case PAGE_READWRITE:
            return "rw-p";
        case PAGE_EXECUTE_READWRITE:
            return "rwxp";
        default:
            return "?";
    }
}
#else
std::string PermissionsAt(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        // Each maps line starts "start-end perms ...", with start and end in hex, so only the
        // first two fields are read.
        fields >> range >> permissions;
        const auto dash = range.find('-');
        const auto begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        // The end of a range is exclusive.
        if (address >= begin && address < end) {
            return permissions;
        }
    }
    // Also reached after the pages are unmapped, which is how the tests detect unmapping.
    return "";
}
#endif

// mov eax, 42; ret
constexpr std::array<std::uint8_t, 6> kReturn42 = {0xb8, 0x2a, 0x00, 0x00, 0x00, 0xc3};

TEST(ExecMemoryTest, CodeIsCopiedIntoReadExecutePagesThatAreUnmappedWithTheOwner) {
    std::uintptr_t address = 0;
    {
        ExecMemory memory = ExecMemory::Create(kReturn42);
        ASSERT_TRUE(memory);
        address = memory.address();
        // Only a lower bound is checked, so the mapping may be larger than the code.
        EXPECT_GE(memory.size(), kReturn42.size());
        EXPECT_EQ(PermissionsAt(address), "r-xp");
#if defined(__x86_64__)
        // Calling the bytes proves the pages execute; this is guarded to x86-64 because the bytes
        // are x86 code.
        EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
#endif
    }
    // The address outlives the scope so the test can check that the destructor unmapped the pages.
    EXPECT_EQ(PermissionsAt(address), "");
}

TEST(ExecMemoryTest, OwnershipMovesAndCanBeHandedOutAndTakenBack) {
    ExecMemory first = ExecMemory::Create(kReturn42);
    const std::uintptr_t address = first.address();
    ExecMemory second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.address(), address);

    // Release gives up ownership without unmapping, so the pages stay "r-xp" until Adopt takes
    // them back.
    const std::uintptr_t released = second.Release();
    EXPECT_FALSE(second);
    EXPECT_EQ(PermissionsAt(released), "r-xp");
    { ExecMemory adopted = ExecMemory::Adopt(released, kReturn42.size()); }
    EXPECT_EQ(PermissionsAt(released), "");
    EXPECT_FALSE(ExecMemory::Adopt(0, 16));
}

}  // namespace
}  // namespace melvara::platform
