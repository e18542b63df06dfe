/*
 * Routes request-object creation through a process-wide maker. Each RequestObjectsMadeBy swaps its
 * maker in and puts back the one it replaced when it ends, so nested scopes unwind in reverse
 * order. With no maker, only the name kRequestObjectName, matched without regard to case, creates
 * an object.
 */
#include "scripted_request_objects.h"

#include <mutex>
#include <utility>

#include "platform/text/ascii_case.h"

namespace melvara::doubles {
namespace {

std::mutex makerMutex;
RequestObjectMaker& Maker() {
    static RequestObjectMaker maker;
    return maker;
}

}  // namespace

RequestObjectsMadeBy::RequestObjectsMadeBy(RequestObjectMaker maker) {
    const std::lock_guard lock(makerMutex);
    previous_ = std::exchange(Maker(), std::move(maker));
}

RequestObjectsMadeBy::~RequestObjectsMadeBy() {
    const std::lock_guard lock(makerMutex);
    Maker() = std::move(previous_);
}

}  // namespace melvara::doubles

namespace melvara::platform {

std::unique_ptr<RequestObject> CreateRequestObject(std::string_view name) {
    melvara::doubles::RequestObjectMaker maker;
    {
        const std::lock_guard lock(melvara::doubles::makerMutex);
        // The maker is copied under the lock and called after the lock is released, so a scope
        // ending on another thread cannot swap the function out during the call.
        maker = melvara::doubles::Maker();
    }
    if (maker) {
        return maker(name);
    }
    // The program's own creation.
    return EqualNoCase(name, kRequestObjectName) ? NewSystemRequestObject() : nullptr;
}

}  // namespace melvara::platform
