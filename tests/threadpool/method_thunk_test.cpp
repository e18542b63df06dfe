/*
 * Tests, on x86-64 only, the thunks BuildMethodThunk generates. Each thunk binds one object and a
 * method index, so calling its address as a plain four-argument function runs that method from the
 * object's table with the object passed first. The tests cover argument and result passing, stack
 * alignment and callee-saved registers, floating-point control on entry and return, and concurrent
 * calls. They also cover refusal of missing methods and recovery from failed allocation, using
 * test doubles that count and refuse executable page mappings.
 */
#include "threadpool/method_thunk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "rationed_exec_pages.h"
#include "thunk_probes.h"

#if defined(__x86_64__)

namespace melvara::threadpool {
namespace {

using melvara::doubles::ExecPagesMapped;
using melvara::doubles::RefuseNextExecPages;

// The table pointer must be the first field: BuildMethodThunk gets only the object's address, and
// the address of a null MethodTable pointer is refused like a missing method.
struct TestObject {
    const MethodTable* operations;
    std::uint64_t id;
    // What the last call of Echo saw.
    const TestObject* self = nullptr;
    std::array<std::uint64_t, 4> arguments{};
    // What FloatingPointMethod saw at entry.
    std::uint16_t controlWordAtEntry = 0;
    std::uint32_t mxcsrAtEntry = 0;
};

// The result mixes a constant with id, so a thunk bound to the wrong object returns a different
// value. It also records self and all four arguments, which shows that none were shifted or lost.
std::uint64_t Echo(TestObject* self, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                   std::uint64_t d) {
    self->self = self;
    self->arguments = {a, b, c, d};
    return 0xFEDCBA9876543210ULL ^ self->id;
}

// Weights each argument by a different factor, so a swap or a drop changes the sum; id 5 with (0,
// 0, 0, 1) gives 5*1000003+17 = 5000032.
std::uint64_t Combine(TestObject* self, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                      std::uint64_t d) {
    return self->id * 1000003 + a * 7 + b * 11 + c * 13 + d * 17;
}

std::uint16_t ReadControlWord() {
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}
void WriteControlWord(std::uint16_t word) {
    asm volatile("fldcw %0" : : "m"(word));
}
std::uint32_t ReadMxcsr() {
    std::uint32_t value = 0;
    asm volatile("stmxcsr %0" : "=m"(value));
    return value;
}
void WriteMxcsr(std::uint32_t value) {
    asm volatile("ldmxcsr %0" : : "m"(value));
}

// Records the control state the thunk gives the method, then leaves both rounding modes changed.
// The test can then check that the thunk restores the caller's settings.
std::uint64_t FloatingPointMethod(TestObject* self) {
    self->controlWordAtEntry = ReadControlWord();
    self->mxcsrAtEntry = ReadMxcsr();
    WriteControlWord(0x0B7F);  // round up
    WriteMxcsr(0x5F80);        // round up
    return 0;
}

template <typename Function>
MethodAddress Entry(Function function) {
    return reinterpret_cast<MethodAddress>(function);
}

// destruction, copy, then methods 1..5; method 2 is missing.
const std::array<MethodAddress, 7> kEntries = {
    nullptr,
    nullptr,
    Entry(&Echo),
    nullptr,
    reinterpret_cast<MethodAddress>(&MelvaraTestClobberingMethod),
    Entry(&FloatingPointMethod),
    Entry(&Combine),
};
// The first two entries are not methods, so method index n reads entry n+1: kEcho (1) reads Echo
// at entry 2, and index 0 reads a null entry.
const MethodTable kTable{kEntries};

constexpr std::int32_t kEcho = 1;
// Index 2 reads a null entry; index 6 and above fall past the seven entries.
constexpr std::int32_t kMissing = 2;
constexpr std::int32_t kClobbering = 3;
constexpr std::int32_t kFloatingPoint = 4;
constexpr std::int32_t kCombine = 5;

using FourArguments = std::uint64_t (*)(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);

// Owns one built thunk and frees it when destroyed, and copying is deleted so it is freed only
// once. address_ is 0 when the build failed, so tests assert it is non-zero before calling.
class Thunk {
  public:
    Thunk(const TestObject& object, std::int32_t method)
        : address_(BuildMethodThunk(&object, method)) {}
    ~Thunk() { FreeMethodThunk(address_); }
    Thunk(const Thunk&) = delete;
    Thunk& operator=(const Thunk&) = delete;

    std::uintptr_t address() const { return address_; }
    // The thunk supplies the object itself, so callers pass only the four method arguments.
    FourArguments call() const { return reinterpret_cast<FourArguments>(address_); }

  private:
    std::uintptr_t address_;
};

class MethodThunkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kGeneratedThunks) {
            GTEST_SKIP() << "thunks are generated on x86-64 only";
        }
    }
};

TEST_F(MethodThunkTest, TwoObjectsOneMethodEachArrivesWithItsArgumentsAndResult) {
    TestObject first{&kTable, 1};
    TestObject second{&kTable, 2};
    const Thunk firstThunk(first, kEcho);
    const Thunk secondThunk(second, kEcho);
    ASSERT_NE(firstThunk.address(), 0u);
    ASSERT_NE(secondThunk.address(), 0u);

    // ~0 as the last argument checks that all 64 bits of the fourth argument arrive intact.
    EXPECT_EQ(firstThunk.call()(10, 20, 30, ~0ULL), 0xFEDCBA9876543210ULL ^ 1);
    EXPECT_EQ(secondThunk.call()(1, 2, 3, 4), 0xFEDCBA9876543210ULL ^ 2);
    EXPECT_EQ(first.self, &first);
    EXPECT_EQ(second.self, &second);
    EXPECT_EQ(first.arguments, (std::array<std::uint64_t, 4>{10, 20, 30, ~0ULL}));
    EXPECT_EQ(second.arguments, (std::array<std::uint64_t, 4>{1, 2, 3, 4}));
}

TEST_F(MethodThunkTest, MethodIsEnteredAlignedAndCalleeSavedRegistersSurvive) {
    TestObject object{&kTable, 3};
    const Thunk thunk(object, kClobbering);
    ASSERT_NE(thunk.address(), 0u);
    const std::span<const std::uint64_t> canaries = CalleeSavedCanaries();
    std::vector<std::uint64_t> after(canaries.size());
    // As after a call: the return address sits on a 16-byte boundary.
    EXPECT_EQ(MelvaraTestCallWithCanaries(thunk.address(), after.data()), 8u);
    // after must match the canaries exactly, so any callee-saved register the clobbering method
    // changed must have been restored by the thunk.
    EXPECT_EQ(after, std::vector<std::uint64_t>(canaries.begin(), canaries.end()));
}

TEST_F(MethodThunkTest, FloatingPointControlIsResetForTheMethodAndRestoredForTheCaller) {
    TestObject object{&kTable, 4};
    const Thunk thunk(object, kFloatingPoint);
    ASSERT_NE(thunk.address(), 0u);
    // The caller sets round-toward-zero in both units. The method must still see fixed entry
    // values, and the caller's setting must return even though the method sets round-up.
    const std::uint16_t savedWord = ReadControlWord();
    const std::uint32_t savedMxcsr = ReadMxcsr();
    WriteControlWord(0x0F7F);  // round toward zero
    WriteMxcsr(0x7F80);        // round toward zero
    thunk.call()(0, 0, 0, 0);
    const std::uint16_t wordAfter = ReadControlWord();
    const std::uint32_t mxcsrAfter = ReadMxcsr() & ~0x3FU;  // ignore sticky exception flags
    // Restoring before any EXPECT returns the thread's own settings to later tests even when an
    // expectation fails.
    WriteControlWord(savedWord);
    WriteMxcsr(savedMxcsr);

    EXPECT_EQ(object.controlWordAtEntry, 0x037F);
    EXPECT_EQ(object.mxcsrAtEntry & ~0x3FU, 0x1F80u);
    EXPECT_EQ(wordAfter, 0x0F7F);
    EXPECT_EQ(mxcsrAfter, 0x7F80u);
}

// Eight threads make 5000 calls each through one thunk. Each thread counts mismatches only in its
// own slot of wrong, so no lock is needed. For t=2 and i=3 the expected value is
// 5000015+14+33+13+17 = 5000092.
TEST_F(MethodThunkTest, ManyThreadsCallOneThunkAtOnce) {
    TestObject object{&kTable, 5};
    const Thunk thunk(object, kCombine);
    ASSERT_NE(thunk.address(), 0u);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> callers;
    for (std::uint64_t t = 0; t < wrong.size(); ++t) {
        callers.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < 5000; ++i) {
                const std::uint64_t expected = 5 * 1000003 + t * 7 + i * 11 + (t ^ i) * 13 + 17;
                if (thunk.call()(t, i, t ^ i, 1) != expected) {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST_F(MethodThunkTest, NothingIsBuiltOrAllocatedForAMissingMethod) {
    TestObject object{&kTable, 6};
    const MethodTable* noTable = nullptr;
    const std::size_t before = ExecPagesMapped();
    // The indices cover a non-method entry, a negative index, a null entry and two indices past
    // the table. With a null table and a null object, none of these builds may map executable
    // pages.
    for (const std::int32_t method : {0, -1, kMissing, 6, 1000}) {
        EXPECT_EQ(BuildMethodThunk(&object, method), 0u) << method;
    }
    EXPECT_EQ(BuildMethodThunk(&noTable, kEcho), 0u);
    EXPECT_EQ(BuildMethodThunk(nullptr, kEcho), 0u);
    EXPECT_EQ(ExecPagesMapped(), before);
    // Called with 0, the value a failed build returns.
    FreeMethodThunk(0);
}

TEST_F(MethodThunkTest, FailedAllocationGivesZeroAndALaterBuildSucceedsWithOneSharedEpilogue) {
    TestObject object{&kTable, 7};
    // Whether the epilogue or the thunk is allocated first, this build fails.
    RefuseNextExecPages(1);
    EXPECT_EQ(BuildMethodThunk(&object, kEcho), 0u);

    // This build may also have to create the shared epilogue, so its page count is not checked.
    const Thunk retried(object, kEcho);
    ASSERT_NE(retried.address(), 0u);
    EXPECT_EQ(retried.call()(1, 2, 3, 4), 0xFEDCBA9876543210ULL ^ 7);
    // From now on the epilogue exists: one allocation per thunk.
    const std::size_t before = ExecPagesMapped();
    const Thunk another(object, kCombine);
    EXPECT_EQ(ExecPagesMapped(), before + 1);
}

}  // namespace
}  // namespace melvara::threadpool

#endif  // __x86_64__
