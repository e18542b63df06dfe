#include <memory>

#include "platform/com/com.h"
#include "platform/regex/reg_exp.h"

// Creation of the stand-in, in a file of its own so that a test can link
// another creation in its place.

namespace melvara::platform {

std::unique_ptr<RegExp> CreateRegExp() {
    // The system's object is created only where COM is initialised; the
    // stand-in keeps that rule, so that a caller that forgets it fails here
    // as it would on Windows.
    if (ComInitCount() == 0) {
        return nullptr;
    }
    return std::make_unique<RegExp>();
}

}  // namespace melvara::platform
