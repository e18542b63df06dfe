#pragma once

// Owner of one iconv conversion descriptor, for the platform's own converters
// only: iconv stays out of every header that other layers include.

#include <iconv.h>

namespace melvara::platform {

class IconvHandle {
  public:
    // Invalid when iconv cannot convert between the two names.
    IconvHandle(const char* to, const char* from);
    ~IconvHandle();
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool IsValid() const;
    // The descriptor, back in its initial shift state so that nothing carries
    // over from an earlier conversion.
    iconv_t Fresh();

  private:
    iconv_t handle_;
};

}  // namespace melvara::platform
