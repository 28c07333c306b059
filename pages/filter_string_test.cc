/*
 * Checks ExtractParam's first-match and stop-at-ampersand rules, that a formatted filter applied
 * again formats to the same text, and that applying a text clears every member it lacks.
 */
#include "pages/filter_string.h"

#include <gtest/gtest.h>

namespace sdx {
namespace {

TEST(FilterStringTest, ExtractParamTakesTheFirstOccurrenceUpToTheNextAmpersand) {
  struct Case {
    std::string_view text, key, value;
  };
  // A key at the very end with nothing after its "=" gives an empty value, the same as a missing
  // key.
  const Case kCases[] = {
      {"a=1&b=2", "b=", "2"}, {"a=1&b=2&", "a=", "1"},
      {"a=1", "c=", ""},      {"xa=1&a=2", "a=", "1"},  // a key inside another name is found first
      {"a=", "a=", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(ExtractParam(c.text, c.key), c.value) << c.text;
}

TEST(FilterStringTest, AFilterWrittenAndAppliedAgainGivesTheSameValues) {
  WebSessionValues values;
  values.ProfileIds = "3,12";
  values.EscalationFlagIds = "1,1024";
  values.StartDate = "12/1/2026";
  values.EndDate = "Today";
  values.MsgFilter = "pump";
  // Markup and blanks go into the text unchanged, since FormatFilterString escapes nothing.
  values.NameFilter = "<b>";
  values.StatusFilter = "x y";
  values.DeviceFilter = "";
  values.EventAmount = 250;
  values.RefreshTime = 15;
  const std::string text = FormatFilterString(values);
  EXPECT_EQ(text,
            "ProfileIds=3,12&EscalationFlagIds=1,1024&StartDate=12/1/2026&EndDate=Today&"
            "MsgFilter=pump&NameFilter=<b>&StatusFilter=x y&DeviceFilter=&EventAmount=250&"
            "RefreshTime=15");
  WebSessionValues read;
  ApplyFilterString(&read, text);
  EXPECT_EQ(FormatFilterString(read), text);
}

TEST(FilterStringTest, MissingKeysClearTheFilter) {
  WebSessionValues values;
  values.MsgFilter = "old";
  values.EventAmount = 7;
  // Applying sets every member, so the earlier MsgFilter and EventAmount are reset although the
  // text only names ProfileIds.
  ApplyFilterString(&values, "ProfileIds=5");
  EXPECT_EQ(values.ProfileIds, "5");
  EXPECT_EQ(values.MsgFilter, "");
  EXPECT_EQ(values.EventAmount, 0);
  EXPECT_EQ(values.RefreshTime, 0);
}

}  // namespace
}  // namespace sdx
