/*
 * Builds small pieces of executable code, called thunks, on x86-64 unless
 * MELVARA_PORTABLE_WORKER_START is set. Each thunk calls a chosen method with a fixed object as
 * its first argument. A thunk is a copy of the target's template with three 64-bit slots patched:
 * the object, a method address read from the object's table, and a shared epilogue that is built
 * once. On other processors both functions do nothing and building returns 0.
 */
#include "threadpool/method_thunk.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/memory/exec_memory.h"
#include "threadpool/method_thunk_code.h"

namespace melvara::threadpool {

#if defined(__x86_64__) && !defined(MELVARA_PORTABLE_WORKER_START)

namespace {

// The epilogue is shared by every thunk and kept for the life of the process.
std::mutex epilogueMutex;
// Zero means the epilogue has not been built yet.
std::atomic<std::uintptr_t> thunkEpilogue{0};

std::uintptr_t ThunkEpilogue() {
    if (const std::uintptr_t built = thunkEpilogue.load(std::memory_order_acquire)) {
        return built;
    }
    std::lock_guard lock(epilogueMutex);
    // This second check runs under the lock, so threads that raced past the first check map the
    // epilogue only once.
    if (const std::uintptr_t built = thunkEpilogue.load(std::memory_order_relaxed)) {
        return built;
    }
    platform::ExecMemory memory = platform::ExecMemory::Create(ThisTargetsThunkCode().epilogue);
    if (!memory) {
        return 0;  // a later build tries again
    }
    // Release hands over the pages without unmapping them; nothing frees the epilogue.
    const std::uintptr_t address = memory.Release();
    thunkEpilogue.store(address, std::memory_order_release);
    return address;
}

void Patch(std::vector<std::uint8_t>& code, std::size_t offset, std::uint64_t value) {
    std::memcpy(code.data() + offset, &value, sizeof value);
}

}  // namespace

std::uintptr_t BuildMethodThunk(const void* object, std::int32_t methodNumber) {
    if (object == nullptr || methodNumber <= 0) {
        return 0;
    }
    const MethodTable* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    // The object's first word is read as its table pointer. Method number 1 selects slot 2, so
    // slots 0 and 1 are never chosen.
    const auto entry = static_cast<std::size_t>(methodNumber) + 1;
    if (table == nullptr || entry >= table->size() || (*table)[entry] == nullptr) {
        return 0;
    }
    const std::uintptr_t epilogue = ThunkEpilogue();
    if (epilogue == 0) {
        return 0;
    }
    const MethodThunkCode& layout = ThisTargetsThunkCode();
    std::vector<std::uint8_t> code(layout.thunk.begin(), layout.thunk.end());
    // Each slot receives eight host-order bytes, which is the immediate operand of a movabs
    // instruction.
    Patch(code, layout.objectOffset, reinterpret_cast<std::uintptr_t>(object));
    Patch(code, layout.methodOffset, reinterpret_cast<std::uintptr_t>((*table)[entry]));
    Patch(code, layout.epilogueOffset, epilogue);
    return platform::ExecMemory::Create(code).Release();
}

// thunk must be a value returned by BuildMethodThunk, because the size unmapped is the template's
// size.
void FreeMethodThunk(std::uintptr_t thunk) {
    // Adopting unmaps the pages when the temporary goes away.
    platform::ExecMemory::Adopt(thunk, ThisTargetsThunkCode().thunk.size());
}

#else  // no code generation on this processor

std::uintptr_t BuildMethodThunk(const void*, std::int32_t) {
    return 0;
}

void FreeMethodThunk(std::uintptr_t) {}

#endif

}  // namespace melvara::threadpool
