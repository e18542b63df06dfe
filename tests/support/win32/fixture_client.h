#pragma once

// The Windows tests' side of the fixture host (a Linux process that
// scripts/test-windows starts): its environment variables, and requests to
// its control port over loopback.

#include <string>

#include "fixture_protocol.h"

namespace melvara::test {

// The value of MELVARA_FIXTURE_<name>; throws when the host did not set it
// (the test was not started by scripts/test-windows).
std::string FixtureSetting(const std::string& name);
// The port of a catalog fixture ("SITE_HTTPS", "TRICKLE_BODY", ...).
int FixturePort(const std::string& name);

// Sends one request to the control port and returns the fields after "ok";
// throws std::runtime_error with the host's reason otherwise.
FixtureMessage AskFixtureHost(const FixtureMessage& request);

}  // namespace melvara::test
