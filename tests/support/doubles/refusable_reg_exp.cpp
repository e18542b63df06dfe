#include <atomic>
#include <memory>

#include "platform/com/com.h"
#include "platform/regex/reg_exp.h"
#include "refusable_automation.h"

namespace melvara::doubles {
namespace {
std::atomic<int> refusals{0};
}  // namespace

RegExpCreationRefused::RegExpCreationRefused() {
    ++refusals;
}

RegExpCreationRefused::~RegExpCreationRefused() {
    --refusals;
}

}  // namespace melvara::doubles

namespace melvara::platform {

// The stand-in's creation, with its COM rule, unless refused.
std::unique_ptr<RegExp> CreateRegExp() {
    if (melvara::doubles::refusals.load() > 0 || ComInitCount() == 0) {
        return nullptr;
    }
    return std::make_unique<RegExp>();
}

}  // namespace melvara::platform
