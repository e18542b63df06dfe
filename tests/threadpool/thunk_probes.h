#pragma once

// Hand-written helpers, one file per calling convention: a method that breaks
// every rule a compiled method keeps (it overwrites every callee-saved
// register, rbp included) and reports its stack alignment at entry, and a
// caller that loads known values into those registers around a call and
// reports what they hold afterwards.

#include <cstdint>
#include <span>

extern "C" std::uint64_t MelvaraTestClobberingMethod();
// Calls `thunk` with the canaries loaded; writes the registers as they are
// after the call into `registersAfter`, in the order of CalleeSavedCanaries().
extern "C" std::uint64_t MelvaraTestCallWithCanaries(std::uintptr_t thunk,
                                                     std::uint64_t* registersAfter);

namespace melvara::threadpool {

// What the caller loads into each callee-saved register (for a vector
// register, its low 64 bits).
std::span<const std::uint64_t> CalleeSavedCanaries();

}  // namespace melvara::threadpool
