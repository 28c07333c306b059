#include "pages/record_reply.h"

#include <gtest/gtest.h>

namespace sdx {
namespace {

TEST(RecordReplyTest, ReplyFlagsFollowTheRecordsProfileAndTheClosingChoice) {
  struct Case {
    int32_t flags;
    bool own, close, other_close_ends_wait;
    int32_t expected;
  };
  const Case kCases[] = {
      {0, true, true, true, 0},  // no escalation step: untouched
      {0x9000, true, false, false, 0x9400},
      {0x9000, false, false, false, 0x9800},
      {0x8000, true, false, false, 0x0400},  // no longer open: the wait ends on any reply
      {0x9001, true, true, false, 0x3401},
      {0x9000, false, true, false, 0xD800},  // details page: the other profile's wait stays
      {0x9000, false, true, true, 0x5800},   // batch: it ends
      {0x8000, false, true, false, 0x4800},
      {0x9C00, true, false, false, 0x9C00},
  };
  for (const Case& c : kCases) {
    Reply reply;
    reply.close = c.close;
    reply.other_close_ends_wait = c.other_close_ends_wait;
    EXPECT_EQ(ReplyFlags(c.flags, c.own, reply), c.expected)
        << std::hex << c.flags << " own " << c.own << " close " << c.close;
  }
}

}  // namespace
}  // namespace sdx
