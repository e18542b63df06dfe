#include "platform/net/request_object.h"

#include "platform/text/ascii_case.h"

// Creation by name, in a file of its own so that a test can link another
// creation in its place.

namespace melvara::platform {

std::unique_ptr<RequestObject> CreateRequestObject(std::string_view name) {
    return EqualNoCase(name, kRequestObjectName) ? NewSystemRequestObject() : nullptr;
}

}  // namespace melvara::platform
