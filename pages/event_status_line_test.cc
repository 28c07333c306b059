/*
 * Checks SpanText's truncating split, including negative and full 32-bit spans, and the status
 * line for open, closed, replied and marked events. Local time is pinned to UTC so that the
 * "Closed on" dates come out fixed.
 */
#include "pages/event_status_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace sdx {
namespace {

// Local time is the process's zone; the cases are written for UTC.
class EventStatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before each test because LocalTimeText reads the process zone; tzset makes the new TZ
    // take effect.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(EventStatusLineTest, SpansTruncateTowardsZero) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  // For -3700 seconds, truncation gives 0 days, -3700 / 3600 = -1 hour and -61 - 60 * (-1) = -1
  // minute.
  const Case kCases[] = {
      {0, "0 days, 0 hrs, 0 mins"},
      {2 * 3600 + 5 * 60 + 59, "0 days, 2 hrs, 5 mins"},
      {86400 + 3600 + 60, "1 days, 1 hrs, 1 mins"},
      {-3700, "0 days, -1 hrs, -1 mins"},
      {int64_t{2147483647} + 2147483648, "49710 days, 6 hrs, 28 mins"},
  };
  for (const Case& c : kCases) EXPECT_EQ(SpanText(c.seconds, "mins"), c.text) << c.seconds;
}

TEST_F(EventStatusLineTest, LinesForEveryState) {
  constexpr int32_t kStart = 1700000000;  // Tue, Nov 14, 23 (22:13) UTC
  struct Case {
    int32_t flags, closing, now;
    const char* line;
  };
  const Case kCases[] = {
      {0x9000, 0, kStart + 7500, "Open, No reply exist, Time: 0 days, 2 hrs, 5 mins"},
      {0x9400, 0, kStart + 86400, "Open, , Time: 1 days, 0 hrs, 0 mins"},
      {0x1800 | 0x2, 0, kStart + 60, "Open, , Time: 0 days, 0 hrs, 1 mins (Exceeded Close Time)"},
      {0x3400, kStart + 90060, kStart + 999999,
       "Closed on Wed, Nov 15, 23 (23:14), Time: 1 days, 1 hrs, 1 mins"},
      // Closed, but no reply says so: closed at time 0, and the span runs to now.
      {0x5800 | 0x4, 0, kStart + 120,
       "Closed on Thu, Jan 01, 70 (00:00), Time: 0 days, 0 hrs, 2 mins (End)"},
      {0x0800, 0, kStart, "Reply Exist"},
      {0x8000, 0, kStart, "No reply exist"},
      {0x6, 0, kStart, "No reply exist (Exceeded Close Time) (End)"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EventStatusLine(c.flags, kStart, c.closing, c.now), c.line) << std::hex << c.flags;
  }
}

}  // namespace
}  // namespace sdx
