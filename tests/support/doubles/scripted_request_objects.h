#pragma once

// A test creation of request objects, linked in place of the program's
// (platform/net/request_object.cpp): it creates the same objects, except while
// a RequestObjectsMadeBy lives, when its maker makes them instead (a recording
// object, or null for a creation that fails). Link the object library
// melvara_test_scripted_request_objects.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/net/request_object.h"

namespace melvara::doubles {

using RequestObjectMaker =
    std::function<std::unique_ptr<platform::RequestObject>(std::string_view name)>;

class RequestObjectsMadeBy {
  public:
    explicit RequestObjectsMadeBy(RequestObjectMaker maker);
    // The maker in place before this one takes over again.
    ~RequestObjectsMadeBy();
    RequestObjectsMadeBy(const RequestObjectsMadeBy&) = delete;
    RequestObjectsMadeBy& operator=(const RequestObjectsMadeBy&) = delete;

  private:
    RequestObjectMaker previous_;
};

}  // namespace melvara::doubles
