/*
 * Returns GetTickCount64 unchanged as the millisecond count.
 */
#include <windows.h>

#include "platform/threads/tick_count.h"

namespace melvara::platform {

std::uint64_t TickCount() {
    return GetTickCount64();
}

}  // namespace melvara::platform
