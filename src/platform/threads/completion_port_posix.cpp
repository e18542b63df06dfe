/*
 * A mutex-guarded ring of packets with a waiter count and a closed flag. Post appends after the
 * last queued packet and wakes one counted waiter, Take removes from head_ once a packet or Close
 * arrives, and Close empties the ring and wakes every waiter, each of which then fails.
 */
#include "platform/threads/completion_port.h"

#include <utility>

namespace melvara::platform {

namespace {
// A power of two, and it only ever doubles: positions wrap with a mask.
constexpr std::size_t kInitialCapacity = 1024;
}  // namespace

CompletionPort::CompletionPort() : ring_(kInitialCapacity) {}

CompletionPort::~CompletionPort() = default;

bool CompletionPort::Post(std::uint32_t bytesTransferred, std::uintptr_t completionKey,
                          std::uintptr_t overlapped) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        // A full ring doubles before the write, so a post never overwrites a queued packet.
        if (count_ == ring_.size()) {
            Grow();
        }
        // The mask works only because the size stays a power of two: with 1024 slots, head_ 1020
        // and count_ 10, the slot is 1030 & 1023 = 6.
        ring_[(head_ + count_) & (ring_.size() - 1)] =
            CompletionPacket{bytesTransferred, completionKey, overlapped};
        ++count_;
        wake = waiters_ > 0;
    }
    // Nobody waiting means nobody to wake: skip the system call.
    if (wake) {
        available_.notify_one();
    }
    return true;
}

std::optional<CompletionPacket> CompletionPort::Take(
    std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return closed_ || count_ > 0; };
    if (!ready()) {
        if (timeout && timeout->count() <= 0) {
            return std::nullopt;  // a poll: no need to touch the condition variable
        }
        ++waiters_;
        if (timeout) {
            available_.wait_for(lock, *timeout, ready);
        } else {
            available_.wait(lock, ready);
        }
        --waiters_;
    }
    // A timed-out wait returns with neither condition true, so both are checked again here.
    if (closed_ || count_ == 0) {
        return std::nullopt;
    }
    const CompletionPacket packet = ring_[head_];
    head_ = (head_ + 1) & (ring_.size() - 1);
    --count_;
    return packet;
}

void CompletionPort::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        head_ = 0;
        count_ = 0;
    }
    available_.notify_all();
}

void CompletionPort::Reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    head_ = 0;
    count_ = 0;
}

bool CompletionPort::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t CompletionPort::QueuedPackets() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::size_t CompletionPort::Waiters() const {
    std::lock_guard lock(mutex_);
    return waiters_;
}

void CompletionPort::Grow() {
    std::vector<CompletionPacket> larger(ring_.size() * 2);
    // Copies the packets oldest first to the start of the new ring, which is why head_ restarts at
    // zero.
    for (std::size_t i = 0; i < count_; ++i) {
        larger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
    }
    ring_ = std::move(larger);
    head_ = 0;
}

}  // namespace melvara::platform
