#include "platform/net/response_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace melvara::platform {
namespace {

using namespace std::chrono_literals;

struct Look {
    std::chrono::milliseconds at;  // since the request was sent
    bool head;
    std::optional<std::uint64_t> announced;
    std::optional<std::uint64_t> bytes;
    TransferError verdict;
};

struct Case {
    const char* name;
    StallLimit stall;
    std::chrono::milliseconds silence;
    std::vector<Look> looks;
};

constexpr std::uint64_t kCap = 1000;
constexpr auto None = TransferError::None;
constexpr auto TimedOut = TransferError::TimedOut;
constexpr auto TooLarge = TransferError::TooLarge;

TEST(ResponseWatchTest, EachLookJudgesWhatHasArrivedSoFar) {
    const std::vector<Case> cases = {
        {"a steady body passes",
         {100, 2},
         1s,
         {{500ms, true, 400, 0, None},
          {1s, true, 400, 150, None},
          {1500ms, true, 400, 300, None},
          {3s, true, 400, 400, None}}},
        {"no head within the silence limit",
         {100, 30},
         1s,
         {{999ms, false, {}, {}, None}, {1s, false, {}, {}, TimedOut}}},
        {"no head within a stall's window",
         {100, 2},
         0ms,
         {{1999ms, false, {}, {}, None}, {2s, false, {}, {}, TimedOut}}},
        {"no limits wait for ever",
         {100, 0},
         0ms,
         {{1h, false, {}, {}, None}, {2h, true, {}, 0, None}, {3h, true, {}, 0, None}}},
        {"announced over the cap fails at once",
         {100, 30},
         10s,
         {{1s, true, kCap + 1, 0, TooLarge}}},
        {"announced at the cap passes", {100, 30}, 10s, {{1s, true, kCap, kCap, None}}},
        {"grown over the cap",
         {100, 30},
         10s,
         {{1s, true, {}, 600, None}, {2s, true, {}, kCap + 1, TooLarge}}},
        {"silent after the head",
         {100, 30},
         1s,
         {{100ms, true, {}, 0, None},
          {1099ms, true, {}, 0, None},
          {1100ms, true, {}, 0, TimedOut}}},
        {"silent mid-body",
         {100, 30},
         1s,
         {{100ms, true, {}, 500, None}, {1s, true, {}, 600, None}, {2s, true, {}, 600, TimedOut}}},
        {"a trickle under the stall's bytes",
         {100, 2},
         1s,
         {{0ms, true, {}, 0, None},
          {900ms, true, {}, 20, None},
          {1800ms, true, {}, 40, None},
          {2s, true, {}, 60, TimedOut}}},
        {"the window restarts with each stall's worth",
         {100, 2},
         0ms,
         {{0ms, true, {}, 0, None},
          {1900ms, true, {}, 100, None},
          {3800ms, true, {}, 199, None},
          {3900ms, true, {}, 200, None},
          {5800ms, true, {}, 250, None},
          {5900ms, true, {}, 250, TimedOut}}},
        {"bytes that cannot be counted count as none for the stall only",
         {100, 2},
         1s,
         {{0ms, true, {}, {}, None}, {1999ms, true, {}, {}, None}, {2s, true, {}, {}, TimedOut}}},
    };
    const auto sent = ResponseWatch::Clock::time_point{} + 1h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseWatch watch(c.stall, c.silence, kCap, sent);
        for (const Look& look : c.looks) {
            SCOPED_TRACE(look.at.count());
            EXPECT_EQ(watch.Look(sent + look.at, {.headArrived = look.head,
                                                  .announcedLength = look.announced,
                                                  .bodyBytes = look.bytes}),
                      look.verdict);
        }
    }
}

}  // namespace
}  // namespace melvara::platform
