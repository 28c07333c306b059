#include "pages/filter_form.h"

#include <gtest/gtest.h>

namespace sdx {
namespace {

TEST(FilterFormTest, SaveFormKeepsTheFilterValuesAndTheName) {
  const FilterForm form = ReadFilterForm(
      "SId=42&ProfileIds=1%2C5&StartDate=6%2F1%2F2026&MsgFilter=pump+fail%26co"
      "&SaveFilterName=Night+shift&SaveFilterButton=Save");
  EXPECT_EQ(form.sid, "42");
  EXPECT_TRUE(form.save);
  EXPECT_EQ(form.save_name, "Night shift");
  // Only blanks and the separators are decoded; other escapes stay as the browser sent them.
  EXPECT_EQ(form.body,
            "SId=42&ProfileIds=1,5&StartDate=6/1/2026&MsgFilter=pump fail%26co"
            "&SaveFilterName=Night shift&SaveFilterButton=Save");
}

TEST(FilterFormTest, ListButtonsNameTheChosenFilterAsTheFileHoldsIt) {
  const FilterForm form =
      ReadFilterForm("Sid=9&filterList=Day%2526Night&ModFilterButton=Load+Selected+Filter");
  EXPECT_EQ(form.sid, "9");
  EXPECT_FALSE(form.save);
  EXPECT_EQ(form.button, "Load Selected Filter");
  // Saved as the form sent the name ("Day%26Night"), so the file holds it that way.
  EXPECT_EQ(form.chosen, "Day%26Night");
}

}  // namespace
}  // namespace sdx
