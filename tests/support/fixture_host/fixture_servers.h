#pragma once

// Starting each kind of loopback fixture by name, as control requests and the
// catalog ask for them.

#include <optional>
#include <string>
#include <vector>

#include "hosted_servers.h"
#include "http_bytes.h"

namespace melvara::test {

HostedServer StartRaw(std::vector<CannedReply> replies, Trickle trickle = {});
// certificate: "trusted" (the test CA's), "self-signed" (trusted as it is),
// "expired", "wrong-host" (trusted, for another name), "unknown-ca";
// nullopt for any other name.
std::optional<HostedServer> StartTlsFront(const std::string& certificate, int backendPort);
// mode: "silent" (accepts, never speaks) or "garbage" (plain text, then close).
std::optional<HostedServer> StartAccepting(const std::string& mode);
HostedServer StartFullBacklog();

// "close", "keep-open", "stall".
std::optional<CannedReply::Then> ThenNamed(const std::string& name);

}  // namespace melvara::test
