// The readable escalation state of ESCL_FLAGS values: the order of the pieces, the states that
// replace or suppress others, and flags that name nothing.
#include <gtest/gtest.h>

#include "tables/event_log_table.h"

namespace sdx {
namespace {

TEST(EscalationStatusTextTest, NamesTheStatesOfTheFlags) {
  struct Case {
    int32_t flags;
    const char* text;
  };
  const Case kCases[] = {
      {0, ""},
      {0x0010, ""},  // a bit without a state of its own
      {0x100C, "Delivery Error, End"},
      {0x9000, "Open, Waiting for reply"},
      {0x1401, "Open, Reply Expired, Escalated, Reply Received"},
      {0x1, "Reply Expired, Escalated"},
      {0x5, "Reply Expired, End"},  // the final escalation is never "Escalated"
      {0x8, "Delivery Error escalated"},
      {0x9008, "Delivery Error escalated"},  // the error replaces what came before
      {0x3000, "Closed"},
      {0x7000, "Closed, Another Closed"},
      {0x5800, "Another Closed, Another Replied"},
      {0x2000, ""},                          // closed without the open bit names nothing
      {0x8001, "Reply Expired, Escalated"},  // an expired reply is no longer awaited
      {0x8400, "Reply Received"},
      {0x8000, "Waiting for reply"},
      {0x1002, "Open, Escalated, Close Expired"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EventLogTable::EscalationStatusText(c.flags), c.text) << std::hex << c.flags;
  }
}

}  // namespace
}  // namespace sdx
