#pragma once

// The fixture host's control messages, shared by the host (a Linux process)
// and its clients (tests built for Windows): a message is a list of byte
// fields, each written as its decimal length, a colon and its bytes. A client
// sends one request per connection and half-closes; the host answers and
// closes. Requests start with a verb, answers with "ok" or "error".

#include <optional>
#include <string>
#include <vector>

namespace melvara::test {

using FixtureMessage = std::vector<std::string>;

std::string EncodeFixtureMessage(const FixtureMessage& fields);
// nullopt when the bytes are no whole message.
std::optional<FixtureMessage> DecodeFixtureMessage(const std::string& bytes);

}  // namespace melvara::test
