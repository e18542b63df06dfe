/*
 * Checks the process-wide list of exit routines: they run last registered first, each runs once,
 * and after RunExitRoutinesOnAnyExit a plain exit() runs them too.
 */
#include "platform/process/exit_routines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace melvara::platform {
namespace {

TEST(ExitRoutinesTest, LastRegisteredRunsFirstAndEachOnlyOnce) {
    std::string order;
    RegisterExitRoutine([&] { order += 'a'; });
    RegisterExitRoutine([&] { order += 'b'; });
    RegisterExitRoutine([&] {
        order += 'c';
        RegisterExitRoutine([&] { order += 'd'; });  // registered while running: runs next
    });
    RegisterExitRoutine(std::function<void()>());  // empty: ignored
    RunExitRoutines();
    // c runs first, the d it registered runs before b, and the empty routine adds nothing.
    EXPECT_EQ(order, "cdba");

    // The list is spent after a run, so a second run adds nothing.
    RunExitRoutines();
    EXPECT_EQ(order, "cdba");

    // A routine registered after a run waits for the next run.
    RegisterExitRoutine([&] { order += 'e'; });
    RunExitRoutines();
    EXPECT_EQ(order, "cdbae");
}

// EXPECT_EXIT runs the block in a child process; the regex demands exactly one line on stderr, so
// the second RunExitRoutinesOnAnyExit call must not make the routine run twice.
TEST(ExitRoutinesTest, AnExitFromElsewhereRunsThemToo) {
    // As when the toolkit loses its display and calls exit() itself.
    EXPECT_EXIT(
        {
            RegisterExitRoutine([] { std::fputs("routine ran\n", stderr); });
            RunExitRoutinesOnAnyExit();
            RunExitRoutinesOnAnyExit();
            std::exit(3);
        },
        testing::ExitedWithCode(3), "^routine ran\n$");
}

}  // namespace
}  // namespace melvara::platform
