/*
 * Writes filter files by hand into a scratch folder and checks how ListFilterNames and
 * ReadFilterValue read them. The cases cover missing and empty files, absent and repeated
 * sections, comments, line ends, case and markup, and values over the limits.
 */
#include "pages/filter_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/temp_folder_test_util.h"

namespace sdx {
namespace {

// The saved-filter names as the filter page lists them, from files an operator or an older
// version may have left: the page must show each name once, in file order, and nothing else.
TEST(FilterFileTest, ListFilterNamesReadsOddFiles) {
  testing::TempFolder scratch("filter-file");
  ASSERT_FALSE(scratch.path().empty());
  const std::string path = FilterFilePath(scratch.path());
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file at all
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {"missing file", nullptr, {}},
      {"empty file", "", {}},
      {"no Filters section", "[Anna Berg]\ndefault=Night\n", {}},
      {"empty section", "[Filters]\n[Anna Berg]\ndefault=Night\n", {}},
      {"file order, section in any case, blanks and CR LF",
       "[Anna Berg]\r\ndefault=Night\r\n[ filters ]\r\n  Night shift =ProfileIds=1\r\n"
       "Day=ProfileIds=0&EventAmount=5\r\n",
       {"Night shift", "Day"}},
      {"comments and blank lines skipped, a line without '=' is a name",
       "[Filters]\n; old\n\nloose\nB=x\n",
       {"loose", "B"}},
      {"names differing in case are listed as the file has them",
       "[Filters]\nA=1\na=2\n",
       {"A", "a"}},
      {"only the first section of the name",
       "[Filters]\nA=1\n[Other]\nO=1\n[Filters]\nC=1\n",
       {"A"}},
      {"markup kept as stored", "[Filters]\n<b>'x'</b>=1\n", {"<b>'x'</b>"}},
  };
  for (const Case& c : kCases) {
    // Each case starts with no file, so a case without text tests a missing file rather than the
    // previous case's file.
    std::filesystem::remove(path);
    if (c.text != nullptr) std::ofstream(path, std::ios::binary) << c.text;
    // A name already in the vector shows that listing appends rather than replacing.
    std::vector<std::string> names = {"kept"};
    const bool found = ListFilterNames(path, kFiltersSection, &names);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(names, expected) << c.name;
    // The returned flag must agree with whether any name was found.
    EXPECT_EQ(found, !c.names.empty()) << c.name;
  }
}

TEST(FilterFileTest, ReadFilterValueCutsAtItsLimit) {
  testing::TempFolder scratch("filter-file");
  ASSERT_FALSE(scratch.path().empty());
  const std::string path = FilterFilePath(scratch.path());
  const std::string long_value = "ProfileIds=" + std::string(600, '1');
  std::ofstream(path, std::ios::binary) << "[Filters]\nLong=" << long_value << "\n";
  // The key is asked for as "long" and found as "Long"; the 254-byte cut keeps "ProfileIds=" and
  // 243 ones.
  EXPECT_EQ(ReadFilterValue(path, kFiltersSection, "long", kLoadValueLimit),
            long_value.substr(0, 254));
  // The value is 11 + 600 = 611 bytes, so the default-filter limit cuts it to 511.
  EXPECT_EQ(ReadFilterValue(path, kFiltersSection, "Long", kDefaultValueLimit).size(), 511u);
  EXPECT_EQ(ReadFilterValue(path, kFiltersSection, "Missing", kLoadValueLimit), "");
}

}  // namespace
}  // namespace sdx
