#include "pages/reply_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sdx {
namespace {

TEST(ReplyFormTest, ReadsSessionClosingAndTickedEvents) {
  struct Case {
    const char* form;
    const char* sid;
    bool close;
    std::vector<double> ids;
  };
  const Case kCases[] = {
      {"SId=77&chk0=105&chk1=106&chk2=105&reply=Acknowledge", "77", false, {105, 106}},
      {"SID=77&CHK0=105&Close=Close&chk1=7", "77", true, {105, 7}},
      // Pieces that are no number or no event id are passed over.
      {"x=1&chk0=abc&chk1=0&chk2=-4&chk3=12.5", "1", false, {12.5}},
      // The first URL-encoded byte, or a field holding a letter of "reply", ends the ticks.
      {"SId=1&chk0=5&chk1=6%20&chk2=8", "1", false, {5, 6}},
      {"SId=1&chk0=5&note=x&chk1=8", "1", false, {5}},
      {"77", "77", false, {}},
      {"", "", false, {}},
  };
  for (const Case& c : kCases) {
    const ReplyForm form = ReadReplyForm(c.form);
    EXPECT_EQ(form.sid, c.sid) << c.form;
    EXPECT_EQ(form.close, c.close) << c.form;
    EXPECT_EQ(form.event_ids, c.ids) << c.form;
  }
}

}  // namespace
}  // namespace sdx
