#include <windows.h>

#include "platform/threads/completion_port.h"

namespace melvara::platform {

namespace {

HANDLE NewPort() {
    // Bound to no file; concurrency 0 lets as many threads run as there are processors.
    return CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
}

DWORD WaitMilliseconds(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout)
        return INFINITE;
    if (timeout->count() <= 0)
        return 0;
    return timeout->count() >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(timeout->count());
}

// A packet taken just as Close resets the count must not wrap it round.
void CountTaken(std::atomic<std::size_t>& queued) {
    std::size_t count = queued.load();
    while (count > 0 && !queued.compare_exchange_weak(count, count - 1)) {
    }
}

}  // namespace

CompletionPort::CompletionPort() : port_(NewPort()) {
    closed_.store(!port_);
}

CompletionPort::~CompletionPort() = default;

bool CompletionPort::Post(std::uint32_t bytesTransferred, std::uintptr_t completionKey,
                          std::uintptr_t overlapped) {
    if (closed_.load())
        return false;
    // Counted before the post, so a taker never counts it below zero.
    queued_.fetch_add(1);
    if (!PostQueuedCompletionStatus(port_.get(), bytesTransferred, completionKey,
                                    reinterpret_cast<OVERLAPPED*>(overlapped))) {
        CountTaken(queued_);
        return false;
    }
    return true;
}

std::optional<CompletionPacket> CompletionPort::Take(
    std::optional<std::chrono::milliseconds> timeout) {
    // Counted as a waiter before looking at the flag: either this thread sees
    // the port closed, or Close counts it and posts it a wake-up.
    waiters_.fetch_add(1);
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL taken =
        !closed_.load() && GetQueuedCompletionStatus(port_.get(), &bytes, &key, &overlapped,
                                                     WaitMilliseconds(timeout));
    waiters_.fetch_sub(1);
    // Whatever is taken after Close (a wake-up or a dropped packet) is a failure.
    if (!taken || closed_.load())
        return std::nullopt;
    CountTaken(queued_);
    return CompletionPacket{bytes, key, reinterpret_cast<std::uintptr_t>(overlapped)};
}

void CompletionPort::Close() {
    if (closed_.exchange(true))
        return;
    queued_.store(0);
    // One wake-up per waiter; each fails because the port is closed. Wake-ups
    // nobody takes go with the port when it is reopened or destroyed.
    const std::size_t waiting = waiters_.load();
    for (std::size_t i = 0; i < waiting; ++i)
        PostQueuedCompletionStatus(port_.get(), 0, 0, nullptr);
}

void CompletionPort::Reopen() {
    port_ = Win32Handle(NewPort());
    queued_.store(0);
    closed_.store(!port_);
}

bool CompletionPort::IsClosed() const {
    return closed_.load();
}

std::size_t CompletionPort::QueuedPackets() const {
    return queued_.load();
}

std::size_t CompletionPort::Waiters() const {
    return waiters_.load();
}

}  // namespace melvara::platform
