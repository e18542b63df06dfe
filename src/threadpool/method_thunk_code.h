#pragma once

// The machine code of a method thunk for one calling convention: a template
// with three 64-bit slots (the object, the method, the shared epilogue) and the
// epilogue the method returns into. One file per convention provides it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace melvara::threadpool {

struct MethodThunkCode {
    std::span<const std::uint8_t> thunk;
    std::size_t objectOffset;
    std::size_t methodOffset;
    std::size_t epilogueOffset;
    std::span<const std::uint8_t> epilogue;
};

const MethodThunkCode& ThisTargetsThunkCode();

}  // namespace melvara::threadpool
