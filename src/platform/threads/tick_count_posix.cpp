/*
 * Reads steady_clock and truncates to whole milliseconds, so readings never go back when the wall
 * clock is set.
 */
#include "platform/threads/tick_count.h"

#include <chrono>

namespace melvara::platform {

std::uint64_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace melvara::platform
