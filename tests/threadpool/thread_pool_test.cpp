/*
 * Tests ThreadPool across its whole life: Create, Submit and SubmitAddress, the count queries and
 * Stop, including restarts and what a stopped pool refuses. TaskProbe is one shared object that
 * records the tasks that finish and keeps each BlockingTask waiting at a gate until OpenGate. The
 * fixture resets it before each test and drains it afterwards. Pools built with spawner.Starter()
 * start their workers through a WorkerSpawner. Going by the tests' own comments, its Script
 * letters are S for a start, F for a failure and H for a thread held back until ReleaseHeld; these
 * drive Create's retry and late-thread paths.
 */
#include "threadpool/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/process/message_pump.h"
#include "rationed_exec_pages.h"
#include "task_probe.h"
#include "threadpool/method_thunk.h"

namespace melvara::threadpool {
namespace {

using melvara::doubles::RefuseNextExecPages;
using testing::BlockingTask;
using testing::Eventually;
using testing::RecordingTask;
using testing::Task;
using testing::TaskProbe;
using testing::WorkerSpawner;

class ThreadPoolTest : public ::testing::Test {
  protected:
    // The probe is shared by every test in the process, so it starts each test empty.
    void SetUp() override { TaskProbe::Get().Reset(); }
    // The gate opens first so any BlockingTask still parked can finish, and WaitQuiet then waits
    // for it, so no task from this test records into the next test's probe.
    void TearDown() override {
        TaskProbe::Get().OpenGate();
        TaskProbe::Get().WaitQuiet();
    }
    TaskProbe& probe = TaskProbe::Get();
};

// The state expected before the first Create, after a failed Create and after Stop.
void ExpectStoppedAndEmpty(const ThreadPool& pool) {
    EXPECT_EQ(pool.GetState(), PoolState::Stopped);
    EXPECT_TRUE(pool.IsIdle());
    EXPECT_EQ(pool.ThreadCount(), 0);
    EXPECT_EQ(pool.BusyCount(), 0);
    EXPECT_EQ(pool.QueuedCount(), 0);
    EXPECT_EQ(pool.IdleThreadCount(), 0);
}

TEST_F(ThreadPoolTest, NeverCreatedPoolIsStoppedStopsAndRefusesTasks) {
    ThreadPool pool;
    // With generated thunks the pool is expected to hold a nonzero thunk from construction on,
    // before any Create.
    if (kGeneratedThunks) {
        EXPECT_NE(pool.thunk(), 0u);
    }
    ExpectStoppedAndEmpty(pool);
    // Stop on a pool that never ran still reports success, and tasks are refused by both function
    // pointer and raw address.
    EXPECT_TRUE(pool.Stop());
    EXPECT_FALSE(pool.Submit(&RecordingTask, 1));
    EXPECT_FALSE(pool.SubmitAddress(reinterpret_cast<std::uintptr_t>(&RecordingTask)));
    ExpectStoppedAndEmpty(pool);
}

TEST_F(ThreadPoolTest, WithoutAThunkCreateFailsCleanly) {
    if (!kGeneratedThunks) {
        GTEST_SKIP() << "workers start through a fixed trampoline here";
    }
    WorkerSpawner spawner;
    RefuseNextExecPages(2);  // the epilogue, if not built yet, and the thunk
    // With both exec-page requests refused, construction is expected to finish and leave thunk()
    // at zero instead of failing outright.
    ThreadPool pool(spawner.Starter());
    RefuseNextExecPages(0);
    ASSERT_EQ(pool.thunk(), 0u);
    // Create must give up before asking for any thread, as starts() staying at 0 shows.
    EXPECT_FALSE(pool.Create(2));
    EXPECT_EQ(spawner.starts(), 0);
    ExpectStoppedAndEmpty(pool);
    EXPECT_TRUE(pool.Stop());
}

TEST_F(ThreadPoolTest, CreateStartsTheRequestedNumberOfWorkersBeforeReturning) {
    struct Case {
        std::optional<std::int32_t> requested;
        std::int32_t started;
    };
    // The requested count maps to the expected workers: unset gives 5, zero and negative counts
    // become 1, and other counts are taken as given. One pool serves every row, so each row after
    // the first also checks a restart after Stop.
    const Case cases[] = {{std::nullopt, 5}, {0, 1}, {-3, 1}, {2, 2}, {12, 12}};
    ThreadPool pool;
    for (const Case& c : cases) {
        ASSERT_TRUE(pool.Create(c.requested)) << c.started;
        EXPECT_EQ(pool.GetState(), PoolState::Running);
        EXPECT_EQ(pool.ThreadCount(), c.started);
        EXPECT_EQ(pool.IdleThreadCount(), c.started);
        EXPECT_TRUE(pool.IsIdle());
        ASSERT_TRUE(pool.Stop());
        ExpectStoppedAndEmpty(pool);
    }
}

TEST_F(ThreadPoolTest, StackSizeIsRoundedBeforeTheThreadsGetIt) {
    struct Case {
        std::optional<std::int32_t> given;
        std::size_t expected;
    };
    // The expected rounding: unset or 0 passes 0 through; any other value below 8192, negative
    // ones included, becomes 8192; larger values round down to a multiple of 4096, so 10000 gives
    // 8192 and 12289 gives 12288.
    const Case cases[] = {{std::nullopt, 0}, {0, 0},         {100, 8192},    {-5, 8192},
                          {10000, 8192},     {12288, 12288}, {12289, 12288}, {1 << 20, 1 << 20}};
    for (const Case& c : cases) {
        WorkerSpawner spawner;
        {
            ThreadPool pool(spawner.Starter());
            ASSERT_TRUE(pool.Create(2, std::nullopt, c.given));
            // Both workers must get the same size; the failure message prints -1 for an unset
            // size.
            EXPECT_EQ(spawner.stackSizes(), (std::vector<std::size_t>{c.expected, c.expected}))
                << c.given.value_or(-1);
        }
    }
}

TEST_F(ThreadPoolTest, ThreadCreationGivesUpAfterFiveFailuresInARow) {
    struct Case {
        const char* script;
        std::int32_t requested;
        int attempts;
        std::int32_t workers;
    };
    // Each row gives the results of successive thread starts, the requested count, the attempts
    // expected and the workers left. Five failures in a row end Create, as in rows one and two. In
    // row three the success after four failures restarts the count, and all ten attempts for ten
    // requested are made, leaving two workers.
    const Case cases[] = {
        {"FFFFF", 12, 5, 0},        // nothing started: Create fails
        {"SFFFFF", 10, 6, 1},       // gives up, keeps the one it has
        {"FFFFSFFFFS", 10, 10, 2},  // a success resets the count
        {"SSFFFFSFFF", 10, 10, 3},  // never five in a row
    };
    for (const Case& c : cases) {
        WorkerSpawner spawner;
        spawner.Script(c.script);
        ThreadPool pool(spawner.Starter());
        // Create is expected to succeed exactly when at least one worker came up.
        EXPECT_EQ(pool.Create(c.requested), c.workers > 0) << c.script;
        EXPECT_EQ(spawner.starts(), c.attempts) << c.script;
        EXPECT_EQ(pool.ThreadCount(), c.workers) << c.script;
        if (c.workers == 0) {
            ExpectStoppedAndEmpty(pool);
        }
        EXPECT_TRUE(pool.Stop());
    }
}

TEST_F(ThreadPoolTest, CountsWithTwoTasksRunningAndThreeQueued) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(2));
    // Five blocking tasks on two workers: two occupy the workers and park at the gate, and three
    // wait in the queue.
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(pool.Submit(&BlockingTask, i));
    }
    // The counts are read only after both workers hold a task, and nothing moves until the gate
    // opens, so the split of 2 busy and 3 queued is stable.
    ASSERT_TRUE(probe.WaitStarted(2));
    EXPECT_EQ(pool.BusyCount(), 2);
    EXPECT_EQ(pool.QueuedCount(), 3);
    EXPECT_EQ(pool.IdleThreadCount(), 0);
    EXPECT_EQ(pool.ThreadCount(), 2);
    EXPECT_FALSE(pool.IsIdle());
    probe.OpenGate();
    ASSERT_TRUE(Eventually([&] { return pool.IsIdle(); }));
    EXPECT_EQ(probe.finished().size(), 5u);
}

TEST_F(ThreadPoolTest, CreateOnARunningPoolChangesNothing) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(2));
    ASSERT_TRUE(pool.Submit(&BlockingTask, 1));
    ASSERT_TRUE(pool.Submit(&BlockingTask, 2));
    ASSERT_TRUE(pool.Submit(&BlockingTask, 3));
    ASSERT_TRUE(probe.WaitStarted(2));

    // A second Create while running is refused, and the worker and queue counts stay as they were.
    EXPECT_FALSE(pool.Create(5));
    EXPECT_EQ(pool.GetState(), PoolState::Running);
    EXPECT_EQ(pool.ThreadCount(), 2);
    EXPECT_EQ(pool.BusyCount(), 2);
    EXPECT_EQ(pool.QueuedCount(), 1);
    // Same port: the queued task still runs.
    probe.OpenGate();
    // Stop(1) is expected to let the queued third task run as well, since all three are counted as
    // finished right after it.
    EXPECT_TRUE(pool.Stop(1));
    EXPECT_EQ(probe.finished().size(), 3u);
}

TEST_F(ThreadPoolTest, AStoppedPoolStartsAgainOnTheSameThunk) {
    ThreadPool pool;
    // Taken before any Create; the thunk must stay the same through start/stop rounds with 1, 2
    // and 3 workers.
    const std::uintptr_t thunk = pool.thunk();
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(pool.Create(round));
        EXPECT_EQ(pool.ThreadCount(), round);
        EXPECT_EQ(pool.thunk(), thunk);
        ASSERT_TRUE(pool.Submit(&RecordingTask, round));
        ASSERT_TRUE(pool.Stop(1));
        ExpectStoppedAndEmpty(pool);
    }
    // A task submitted with one value is recorded with 0 as its second value.
    EXPECT_EQ(probe.finished(), (std::vector<Task>{{1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(ThreadPoolTest, OneWorkerRunsTasksInSubmissionOrderWithTheirValues) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    // The int32 extremes check that both values reach the task unchanged, and the SubmitAddress
    // entry checks that the routine's raw address behaves like Submit.
    std::vector<Task> expected = {{7, 0}, {INT32_MIN, INT32_MAX}, {-1, -1}, {0, 5}};
    ASSERT_TRUE(pool.Submit(&RecordingTask, 7));
    ASSERT_TRUE(pool.Submit(&RecordingTask, INT32_MIN, INT32_MAX));
    ASSERT_TRUE(pool.Submit(&RecordingTask, -1, -1));
    ASSERT_TRUE(pool.SubmitAddress(reinterpret_cast<std::uintptr_t>(&RecordingTask), 0, 5));
    for (std::int32_t i = 0; i < 1000; ++i) {
        ASSERT_TRUE(pool.Submit(&RecordingTask, i, -i));
        expected.emplace_back(i, -i);
    }
    // With one worker all 1004 tasks must finish in submission order; the probe is read once
    // Stop(1) has returned.
    ASSERT_TRUE(pool.Stop(1));
    EXPECT_EQ(probe.finished(), expected);
}

TEST_F(ThreadPoolTest, MissingRoutineIsRefusedAndNotCounted) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    // A null routine in either form is refused and must not be queued.
    EXPECT_FALSE(pool.Submit(nullptr, 1));
    EXPECT_FALSE(pool.SubmitAddress(0, 1));
    EXPECT_EQ(pool.QueuedCount(), 0);
    EXPECT_TRUE(pool.IsIdle());
}

TEST_F(ThreadPoolTest, IdleIsNeverReportedWhileASubmittedTaskIsUnfinished) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(4));
    int submitted = 0;
    // Twenty rounds of 200 short tasks on four workers. On the first poll where IsIdle is true,
    // every task submitted so far must already be recorded. A pool reporting idle while a task was
    // taken but not yet finished would fail the ASSERT_EQ.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(pool.Submit(&RecordingTask, i));
            ++submitted;
        }
        ASSERT_TRUE(Eventually([&] { return pool.IsIdle(); }));
        ASSERT_EQ(probe.finished().size(), static_cast<std::size_t>(submitted));
    }
}

// A global, because the pump is installed as a plain function pointer and cannot capture.
std::atomic<int> pumped{0};
void CountingPump() {
    ++pumped;
}

TEST_F(ThreadPoolTest, OnlyProcessEventsOnePumpsMessages) {
    platform::InstallMessagePump(&CountingPump);
    // Create's second argument and Stop's third carry the same setting; 0, 2 and -1 must not pump
    // at all, either while starting or while stopping.
    for (const std::int32_t value : {0, 2, -1}) {
        pumped = 0;
        ThreadPool pool;
        ASSERT_TRUE(pool.Create(3, value));
        EXPECT_TRUE(pool.Stop(0, 0, value));
        EXPECT_EQ(pumped.load(), 0) << value;
    }
    pumped = 0;
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(3, 1));
    EXPECT_GE(pumped.load(), 3);  // at least once per thread started

    // Stop keeps pumping while it waits.
    ASSERT_TRUE(pool.Submit(&BlockingTask, 1));
    ASSERT_TRUE(probe.WaitStarted(1));
    // Reset after Create, so only pumping done during Stop is counted.
    pumped = 0;
    // The helper opens the gate only after the pump has run, which shows Stop pumping while it
    // waits on a parked task. Eventually's result is ignored, so the gate opens even if no pump is
    // seen, and the miss shows in EXPECT_GT instead of a Stop left waiting on the gate.
    std::thread opener([&] {
        Eventually([] { return pumped.load() > 0; });
        TaskProbe::Get().OpenGate();
    });
    EXPECT_TRUE(pool.Stop(0, 0, 1));
    opener.join();
    EXPECT_GT(pumped.load(), 0);
    // Removed, so later tests run without this pump.
    platform::InstallMessagePump(nullptr);
}

// Threads that come up after Create stopped waiting for them.

TEST_F(ThreadPoolTest, ALateThreadJoinsTheRunningPool) {
    WorkerSpawner spawner;
    // S starts the first worker and H holds the second back, so Create returns with one.
    spawner.Script("SH");
    ThreadPool pool(spawner.Starter());
    ASSERT_TRUE(pool.Create(2));  // waits out its limit for the held thread
    EXPECT_EQ(pool.ThreadCount(), 1);
    spawner.ReleaseHeld();
    // Once released, the held thread is expected to join the running pool, and both blocking tasks
    // must then start together.
    ASSERT_TRUE(Eventually([&] { return pool.ThreadCount() == 2; }));
    ASSERT_TRUE(pool.Submit(&BlockingTask, 1));
    ASSERT_TRUE(pool.Submit(&BlockingTask, 2));
    EXPECT_TRUE(probe.WaitStarted(2));
    probe.OpenGate();
    EXPECT_TRUE(pool.Stop(1));
    ExpectStoppedAndEmpty(pool);
}

TEST_F(ThreadPoolTest, AThreadLateForAFailedStartLeavesThePoolAlone) {
    WorkerSpawner spawner;
    // The only thread of this Create is held, so the Create fails with no worker.
    spawner.Script("H");
    ThreadPool pool(spawner.Starter());
    EXPECT_FALSE(pool.Create(1));
    ExpectStoppedAndEmpty(pool);
    // A new Create must succeed right after the failed one, while that thread is still held.
    ASSERT_TRUE(pool.Create(2));

    spawner.ReleaseHeld();  // the straggler from the failed start comes up now
    // Once the held thread has run its course, the pool must still report just the two workers of
    // the second Create and stay Running.
    ASSERT_TRUE(Eventually([&] { return spawner.heldFinished() == 1; }));
    EXPECT_EQ(pool.ThreadCount(), 2);
    EXPECT_EQ(pool.GetState(), PoolState::Running);
    ASSERT_TRUE(pool.Submit(&BlockingTask, 1));
    ASSERT_TRUE(pool.Submit(&BlockingTask, 2));
    ASSERT_TRUE(probe.WaitStarted(2));
    probe.OpenGate();
    EXPECT_TRUE(pool.Stop(1));
    ExpectStoppedAndEmpty(pool);
}

}  // namespace
}  // namespace melvara::threadpool
