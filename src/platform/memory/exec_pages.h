#pragma once

// The system calls behind ExecMemory, one backend per target. Private to the
// platform layer. A backend's file holds these and nothing else, so that a test
// can link a backend of its own in its place.

#include <cstddef>

namespace melvara::platform::exec_pages {

std::size_t PageSize();
// Committed read-write pages, or null.
void* MapWritable(std::size_t size);
// Turns the pages read-execute (no longer writable) and makes the processor see
// the first `codeSize` bytes as code.
bool MakeExecutable(void* pages, std::size_t size, std::size_t codeSize);
void Unmap(void* pages, std::size_t size);

}  // namespace melvara::platform::exec_pages
