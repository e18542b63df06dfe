/*
 * Table-driven test of ResponseWatch, which is built with a StallLimit, a silence limit, a byte
 * cap and the send time. Each call to Look passes the current time, whether a head has arrived and
 * any announced length, and gets back a TransferError verdict. The looks of one case run in time
 * order on the same watch, so each verdict can depend on what earlier looks saw.
 */
#include "platform/net/response_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace melvara::platform {
namespace {

using namespace std::chrono_literals;

// One call to Look. The offset is added to the send time, and verdict is the result the call must
// return.
struct Look {
    std::chrono::milliseconds at;  // since the request was sent
    bool head;
    std::optional<std::uint64_t> announced;
    TransferError verdict;
};

struct Case {
    const char* name;
    StallLimit stall;
    std::chrono::milliseconds silence;
    std::vector<Look> looks;
};

// The cap is small so that announced lengths at and one over it test the boundary exactly.
constexpr std::uint64_t kCap = 1000;
constexpr auto None = TransferError::None;
constexpr auto TimedOut = TransferError::TimedOut;
constexpr auto TooLarge = TransferError::TooLarge;

TEST(ResponseWatchTest, EachLookJudgesWhatHasArrivedSoFar) {
    // With {100, 2} and a 1s silence limit, a head first seen at 900ms times out at 2900ms, two
    // seconds later. With silence 0ms, a missing head times out at 2s from the send. A zero in
    // either field of the StallLimit turns the stall check off.
    const std::vector<Case> cases = {
        {"a head, then a body within the stall's window",
         {100, 2},
         1s,
         {{500ms, true, 400, None}, {1500ms, true, 400, None}, {2499ms, true, 400, None}}},
        {"no head within the silence limit",
         {100, 30},
         1s,
         {{999ms, false, {}, None}, {1s, false, {}, TimedOut}}},
        {"no head within a stall's window",
         {100, 2},
         0ms,
         {{1999ms, false, {}, None}, {2s, false, {}, TimedOut}}},
        {"a body not whole within a stall's window after the head",
         {100, 2},
         1s,
         {{900ms, true, {}, None}, {2899ms, true, {}, None}, {2900ms, true, {}, TimedOut}}},
        {"no stall limit: the body may take its time",
         {100, 0},
         1s,
         {{900ms, true, {}, None}, {1h, true, {}, None}}},
        {"a stall of no bytes is no limit",
         {0, 2},
         0ms,
         {{1h, false, {}, None}, {2h, true, {}, None}}},
        {"announced over the cap fails at once", {100, 30}, 10s, {{1s, true, kCap + 1, TooLarge}}},
        {"announced at the cap passes", {100, 30}, 10s, {{1s, true, kCap, None}}},
        {"a redirect's target announces over the cap",
         {100, 30},
         10s,
         {{1s, true, 10, None}, {2s, true, kCap + 1, TooLarge}}},
    };
    // A fixed time point, so the test never reads the clock; every look is an offset from it.
    const auto sent = ResponseWatch::Clock::time_point{} + 1h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watch for each case, so no state carries over between cases.
        ResponseWatch watch(c.stall, c.silence, kCap, sent);
        for (const Look& look : c.looks) {
            SCOPED_TRACE(look.at.count());
            // Each look checks the announced length again. In the redirect case the first head
            // announces 10, which passes, and a later head announcing kCap + 1 gives TooLarge.
            EXPECT_EQ(watch.Look(sent + look.at,
                                 {.headArrived = look.head, .announcedLength = look.announced}),
                      look.verdict);
        }
    }
}

}  // namespace
}  // namespace melvara::platform
