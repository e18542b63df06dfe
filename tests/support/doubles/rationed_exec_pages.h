#pragma once

// A test backend for executable memory, linked in place of the system one
// (platform/memory/exec_memory_posix.cpp, exec_memory_win32.cpp): it maps real
// pages the same way, counts them, and can be told to refuse the next few as if
// the system had no memory left. Link the melvara_test_rationed_exec_pages
// object library to use it.

#include <cstddef>

namespace melvara::doubles {

// Mappings handed out so far.
std::size_t ExecPagesMapped();
// The next `count` mappings fail; 0 lifts the refusal.
void RefuseNextExecPages(int count);

}  // namespace melvara::doubles
