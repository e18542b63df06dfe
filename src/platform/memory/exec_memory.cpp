/*
 * Owns one mapping of executable pages through the exec_pages backend. Create maps page-rounded
 * read-write memory, copies the code in and then protects it read-execute; Adopt, Release and the
 * move members pass the address and size between owners. Every owner frees through Unmap, which
 * zeroes both fields, so a second call does nothing.
 */
#include "platform/memory/exec_memory.h"

#include <cstring>
#include <utility>

#include "platform/memory/exec_pages.h"

namespace melvara::platform {

namespace {

// Rounds up to whole pages: with 4096-byte pages, 5000 gives (5000 + 4095) / 4096 * 4096 = 8192,
// and 0 stays 0.
std::size_t PageRounded(std::size_t size) {
    const std::size_t page = exec_pages::PageSize();
    return (size + page - 1) / page * page;
}

}  // namespace

ExecMemory::ExecMemory(ExecMemory&& other) noexcept
    : address_(std::exchange(other.address_, 0)), size_(std::exchange(other.size_, 0)) {}

ExecMemory& ExecMemory::operator=(ExecMemory&& other) noexcept {
    if (this != &other) {
        Unmap();
        address_ = std::exchange(other.address_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ExecMemory::~ExecMemory() {
    Unmap();
}

ExecMemory ExecMemory::Create(std::span<const std::uint8_t> code) {
    if (code.empty()) {
        return {};
    }
    const std::size_t size = PageRounded(code.size());
    void* pages = exec_pages::MapWritable(size);
    if (pages == nullptr) {
        return {};
    }
    // Wrapped before the copy so that each later return unmaps the pages, unless `memory` itself
    // is returned.
    ExecMemory memory(reinterpret_cast<std::uintptr_t>(pages), size);
    std::memcpy(pages, code.data(), code.size());
    if (!exec_pages::MakeExecutable(pages, size, code.size())) {
        return {};  // unmapped by `memory`
    }
    return memory;
}

ExecMemory ExecMemory::Adopt(std::uintptr_t address, std::size_t codeSize) {
    if (address == 0) {
        return {};
    }
    // The size is derived as Create derives it, so a matching codeSize gives the same whole-page
    // size that Unmap is handed.
    return ExecMemory(address, PageRounded(codeSize));
}

std::uintptr_t ExecMemory::Release() {
    // Both fields are cleared, so the destructor leaves the mapping alone.
    size_ = 0;
    return std::exchange(address_, 0);
}

void ExecMemory::Unmap() {
    if (address_ != 0) {
        exec_pages::Unmap(reinterpret_cast<void*>(address_), size_);
        address_ = 0;
        size_ = 0;
    }
}

}  // namespace melvara::platform
