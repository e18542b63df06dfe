#pragma once

// SIGTERM, SIGINT and SIGHUP, turned into a call on the window's thread.
//
// A signal handler may do almost nothing safely, so the handler only writes
// the signal's number into a pipe; the window's event loop reads it and runs
// the callback there, where the program can end the way a closed window ends.

#include <signal.h>
#include <QSocketNotifier>
#include <array>
#include <functional>
#include <memory>

#include "platform/posix/unique_fd.h"

namespace melvara::platform {

class TerminationSignals {
  public:
    // On the window's thread, with an application object. Installs the
    // handlers; onSignal receives the signal's number. One instance at a time.
    explicit TerminationSignals(std::function<void(int)> onSignal);
    // Puts the earlier handlers back.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

  private:
    void Drain();

    std::function<void(int)> onSignal_;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace melvara::platform
