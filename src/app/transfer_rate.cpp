#include "app/transfer_rate.h"

namespace melvara::app {

void TransferRate::Sample(Clock::time_point now, std::uint64_t totalBytes) {
    samples_.emplace_back(now, totalBytes);
    // Keep one sample at or beyond the span's start, so the span stays whole.
    while (samples_.size() > 2 && now - samples_[1].first >= span_) {
        samples_.pop_front();
    }
}

double TransferRate::BytesPerSecond() const {
    if (samples_.size() < 2) {
        return 0.0;
    }
    const auto& [firstTime, firstBytes] = samples_.front();
    const auto& [lastTime, lastBytes] = samples_.back();
    const std::chrono::duration<double> elapsed = lastTime - firstTime;
    if (elapsed.count() <= 0.0 || lastBytes < firstBytes) {
        return 0.0;
    }
    return static_cast<double>(lastBytes - firstBytes) / elapsed.count();
}

}  // namespace melvara::app
