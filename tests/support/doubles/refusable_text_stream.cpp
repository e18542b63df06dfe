/*
 * Creates text streams unless a TextStreamCreationRefused is alive. Each one raises a shared
 * atomic count when built and lowers it when destroyed, so refusals that overlap stack up.
 */
#include <atomic>
#include <memory>

#include "platform/text/text_stream.h"
#include "refusable_automation.h"

namespace melvara::doubles {
namespace {
std::atomic<int> refusals{0};
}  // namespace

TextStreamCreationRefused::TextStreamCreationRefused() {
    ++refusals;
}

TextStreamCreationRefused::~TextStreamCreationRefused() {
    --refusals;
}

}  // namespace melvara::doubles

namespace melvara::platform {

std::unique_ptr<TextStream> CreateTextStream() {
    if (melvara::doubles::refusals.load() > 0) {
        return nullptr;
    }
    return std::make_unique<TextStream>();
}

}  // namespace melvara::platform
