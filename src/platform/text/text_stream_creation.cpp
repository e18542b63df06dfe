#include <memory>

#include "platform/text/text_stream.h"

// Creation of the stream, in a file of its own so that a test can link another
// creation in its place.

namespace melvara::platform {

std::unique_ptr<TextStream> CreateTextStream() {
    return std::make_unique<TextStream>();
}

}  // namespace melvara::platform
