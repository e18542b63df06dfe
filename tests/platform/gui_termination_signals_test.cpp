/*
 * Checks TerminationSignals. While one is alive, each raised signal reaches its callback later,
 * from the event loop, in the order of kSignals. Once it is destroyed, every signal's earlier
 * action, set to SIG_IGN here, is back in place.
 */
#include "platform/gui/gui_termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QTest>
#include <vector>

namespace melvara::platform {
namespace {

TEST(TerminationSignals, EachSignalReachesTheEventLoopAndTheOldActionsComeBack) {
    for (const int signal : TerminationSignals::kSignals) {
        ::signal(signal, SIG_IGN);
    }
    {
        std::vector<int> seen;
        const TerminationSignals termination([&seen](int signal) { seen.push_back(signal); });
        for (const int signal : TerminationSignals::kSignals) {
            raise(signal);
        }
        EXPECT_TRUE(seen.empty()) << "ran inside the handler, not from the event loop";
        // qWaitFor spins the event loop, where the deferred callbacks run; 3 is the number of
        // signals in kSignals this test expects.
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 10000));
        const std::vector<int> want(TerminationSignals::kSignals.begin(),
                                    TerminationSignals::kSignals.end());
        EXPECT_EQ(seen, want);
    }
    for (const int signal : TerminationSignals::kSignals) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << signal;
        ::signal(signal, SIG_DFL);
    }
}

}  // namespace
}  // namespace melvara::platform
