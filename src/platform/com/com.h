#pragma once

// COM initialisation per thread: on Windows the system's (a single-threaded
// apartment), elsewhere a stand-in. Both keep a per-thread counter, so that
// balanced initialise/uninitialise pairs can be checked in tests.

namespace melvara::platform {

// 0 (S_OK) for the first call on a thread, 1 (S_FALSE) after; the stand-in
// always succeeds. A failed call is not counted and needs no balancing.
long CoInitialize(void* reserved = nullptr);
void CoUninitialize();
// How many CoInitialize calls on this thread are not yet balanced.
int ComInitCount();

// Initialises COM for its lifetime on the constructing thread, so every way out
// of a call balances it.
class ComScope {
  public:
    ComScope() { CoInitialize(); }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

}  // namespace melvara::platform
