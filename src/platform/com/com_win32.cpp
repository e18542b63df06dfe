#include <objbase.h>

#include "platform/com/com.h"

namespace melvara::platform {

namespace {
// Initialisations of this thread that succeeded and are not yet undone: only
// those may be balanced by the system's CoUninitialize.
thread_local int comInitCount = 0;
}  // namespace

long CoInitialize(void* /*reserved*/) {
    // Single-threaded apartment, as automation objects expect of their callers.
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result))
        ++comInitCount;
    return result;
}

void CoUninitialize() {
    if (comInitCount > 0) {
        --comInitCount;
        ::CoUninitialize();
    }
}

int ComInitCount() {
    return comInitCount;
}

}  // namespace melvara::platform
