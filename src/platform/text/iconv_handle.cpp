/*
 * Owns one iconv descriptor, closed on destruction only if opening succeeded. Fresh resets its
 * shift state with an all-null iconv call.
 */
#include "platform/text/iconv_handle.h"

namespace melvara::platform {

IconvHandle::IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}

IconvHandle::~IconvHandle() {
    if (IsValid()) {
        iconv_close(handle_);
    }
}

bool IconvHandle::IsValid() const {
    // iconv_open fails with (iconv_t)-1, not null.
    return handle_ != reinterpret_cast<iconv_t>(-1);
}

iconv_t IconvHandle::Fresh() {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    return handle_;
}

}  // namespace melvara::platform
