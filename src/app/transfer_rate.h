#pragma once

// The current speed of a transfer from a running byte count sampled now and
// then: the bytes of the last span divided by its length, so the figure
// follows changes within seconds and does not jump with every sample.

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace melvara::app {

class TransferRate {
  public:
    using Clock = std::chrono::steady_clock;

    explicit TransferRate(Clock::duration span = std::chrono::seconds(2)) : span_(span) {}

    // totalBytes: all bytes so far, never less than at the last sample.
    void Sample(Clock::time_point now, std::uint64_t totalBytes);
    // 0 until two samples lie apart in time.
    double BytesPerSecond() const;

  private:
    Clock::duration span_;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

}  // namespace melvara::app
