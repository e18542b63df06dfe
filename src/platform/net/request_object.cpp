#include "platform/net/request_object.h"

#include <mutex>
#include <utility>

#include "platform/text/ascii_case.h"

namespace melvara::platform {

namespace {

std::mutex factoryMutex;
RequestObjectFactory& Factory() {
    static RequestObjectFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<RequestObject> CreateRequestObject(std::string_view name) {
    RequestObjectFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = Factory();
    }
    if (factory) {
        return factory(name);
    }
    return EqualNoCase(name, kRequestObjectName) ? NewSystemRequestObject() : nullptr;
}

RequestObjectFactory SetRequestObjectFactory(RequestObjectFactory factory) {
    std::lock_guard lock(factoryMutex);
    return std::exchange(Factory(), std::move(factory));
}

}  // namespace melvara::platform
