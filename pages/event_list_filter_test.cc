#include "pages/event_list_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace sdx {
namespace {

// The escalation choices of the list's filter, from the request's id list.
TEST(EventListFilterTest, EscalationChoicesFromTheIdList) {
  struct Case {
    const char* ids;
    uint32_t mask;
    bool open, no_reply;
    const char* summary;  // nullptr: the flags' words, tested with the table
  };
  const Case kCases[] = {
      {"4096,8", 0x1008, false, false, nullptr},
      {"0,-1,x", 0, true, true, "Open, NoReply"},
      // Past 32 bits the low bits are kept; past a double's range nothing is chosen (this was
      // an undefined conversion of infinity).
      {"4294967297", 1, false, false, nullptr},
      {"3E513,8", 8, false, false, nullptr},
      {"inf,-inf,nan", 0, false, false, ""},
  };
  for (const Case& c : kCases) {
    WebSessionValues saved;
    saved.EscalationFlagIds = c.ids;
    const EventListFilter filter =
        MakeEventListFilter(saved, 0, [](double) { return std::string(); });
    EXPECT_EQ(filter.flag_mask, c.mask) << c.ids;
    EXPECT_EQ(filter.open, c.open) << c.ids;
    EXPECT_EQ(filter.no_reply, c.no_reply) << c.ids;
    if (c.summary != nullptr) {
      EXPECT_EQ(filter.escalation_summary, c.summary) << c.ids;
    }
  }
}

}  // namespace
}  // namespace sdx
