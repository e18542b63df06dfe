#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/memory/exec_memory.h"
#include "rationed_exec_pages.h"

// Runs on the rationed test backend, which can refuse pages as a system out of
// memory would.

namespace melvara::platform {
namespace {

// mov eax, 42; ret
constexpr std::array<std::uint8_t, 6> kReturn42 = {0xb8, 0x2a, 0x00, 0x00, 0x00, 0xc3};

TEST(ExecMemoryRefusalTest, FailuresGiveAnEmptyMappingAndMapNothing) {
    const std::size_t before = doubles::ExecPagesMapped();
    EXPECT_FALSE(ExecMemory::Create({}));
    EXPECT_EQ(doubles::ExecPagesMapped(), before);
    doubles::RefuseNextExecPages(1);
    EXPECT_FALSE(ExecMemory::Create(kReturn42));
    EXPECT_EQ(doubles::ExecPagesMapped(), before);
    const ExecMemory memory = ExecMemory::Create(kReturn42);
    EXPECT_TRUE(memory);
    EXPECT_EQ(doubles::ExecPagesMapped(), before + 1);
#if defined(__x86_64__)
    EXPECT_EQ(reinterpret_cast<int (*)()>(memory.address())(), 42);
#endif
}

}  // namespace
}  // namespace melvara::platform
