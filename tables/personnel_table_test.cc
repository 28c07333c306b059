/*
 * Checks SortAscendingNoCase against a bubble sort of random lists. It also checks PersonnelTable
 * on a scratch table: the order of the TYPE 0 profile list, record numbers in ID order without
 * deleted rows, and how fields read back. Each fixture test opens Personnel in a fresh
 * TableFolder, then appends rows with AppendRows.
 */
#include "tables/personnel_table.h"

#include <string>
#include <vector>

#include "tables/table_test_util.h"

namespace sdx {
namespace {

// The profile list's sort as it was first written: passes of neighbour comparisons without
// regard to case, swapping when the first is greater, until a pass swaps nothing.
void BubbleSortNoCase(std::vector<std::string>* list) {
  // Returns -1, 0 or 1. A string that ends first counts as -1 at that position, so a prefix sorts
  // before its extensions.
  auto compare_no_case = [](const std::string& a, const std::string& b) {
    for (size_t i = 0;; ++i) {
      const int x = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : -1;
      const int y = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : -1;
      if (x != y) return x < y ? -1 : 1;
      if (x == -1) return 0;
    }
  };
  // Only neighbours comparing strictly greater are swapped, so equal entries keep their input
  // order, and a stable sort must match that.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < list->size(); ++i) {
      if (compare_no_case((*list)[i], (*list)[i + 1]) > 0) {
        std::swap((*list)[i], (*list)[i + 1]);
        swapped = true;
      }
    }
  }
}

TEST(SortAscendingNoCaseTest, EqualsTheRepeatedPasses) {
  // A small alphabet makes ties in letter case and prefixes common.
  const std::string alphabet = "aAbBzZ_ ,1";
  // The fixed seed makes all 300 rounds identical on every run.
  uint64_t state = 12345;
  auto next = [&state] {
    // Linear congruential step whose upper bits are returned, since they vary more than the low
    // ones.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  for (int round = 0; round < 300; ++round) {
    // Lists hold 0 to 39 entries of 0 to 5 characters each, so empty lists and empty strings both
    // occur.
    std::vector<std::string> list(next() % 40);
    for (std::string& entry : list) {
      const size_t length = next() % 6;
      for (size_t i = 0; i < length; ++i) entry += alphabet[next() % alphabet.size()];
    }
    std::vector<std::string> expected = list;
    BubbleSortNoCase(&expected);
    SortAscendingNoCase(&list);
    ASSERT_EQ(list, expected);
  }
}

class PersonnelTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::OpenIn(&table_, "Personnel", folder_.database(), &engine_));
  }
  testing::TableFolder folder_;
  DatabaseEngine engine_;
  PersonnelTable table_;
};

TEST_F(PersonnelTableTest, ProfileListHoldsOperatorsSortedWithoutCase) {
  // Rows are appended out of ID order, and Bert has TYPE 1 and is left out of the list.
  testing::AppendRows(folder_.database() + "/Personnel",
                      {{{"ID", 3.0}, {"NAME", "Carl"}, {"TYPE", 0L}},
                       {{"ID", 1.0}, {"NAME", "anna"}, {"TYPE", 0L}},
                       {{"ID", 2.0}, {"NAME", "Bert"}, {"TYPE", 1L}},
                       {{"ID", 5.0}, {"NAME", "ANNA"}, {"TYPE", 0L}},
                       {{"ID", 4.0}, {"NAME", "Anna"}, {"TYPE", 0L}}});
  // The three Annas tie without case and keep their T_ID order of 1, 4 and 5.
  EXPECT_EQ(SortedProfileList(&table_),
            (std::vector<std::string>{"anna,1", "Anna,4", "ANNA,5", "Carl,3"}));
}

TEST_F(PersonnelTableTest, RecordNumbersComeInIdOrderWithoutDeletedRows) {
  const std::string path = folder_.database() + "/Personnel";
  // Record numbers 1 to 4 hold IDs 30, 10, 40 and 20; record 3 (ID 40) is then deleted through a
  // separate handle.
  testing::AppendRows(path, {{{"ID", 30.0}}, {{"ID", 10.0}}, {{"ID", 40.0}}, {{"ID", 20.0}}});
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, kCode4InterfaceVersion, kCode4StructSize, 0), 0);
  DATA4* writer = d4open(&code, path.c_str());
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(d4goLow(writer, 3, 1), 0);
  ASSERT_EQ(d4delete(writer), 0);
  ASSERT_EQ(d4close(writer), 0);
  code4initUndo(&code);
  RecordNumberList numbers;
  EXPECT_EQ(table_.CollectRecordNumbers(&numbers), 3);
  EXPECT_EQ(numbers, (RecordNumberList{2, 4, 1}));
}

TEST_F(PersonnelTableTest, FieldsReadAsStored) {
  // A NAME that fills all 40 characters must come back whole, so PersonRecord::NAME has at least
  // 41 bytes.
  const std::string full(40, 'N');
  testing::AppendRows(folder_.database() + "/Personnel",
                      {{{"ID", 1.0},
                        {"NAME", full},
                        {"PASSWORD", std::string(40, 'P')},
                        {"ALLNODES", "y"},
                        {"EXCLUDE", "N"},
                        {"TYPE", 3L}},
                       {{"ID", 2.0}, {"NAME", "  Lead  "}, {"ALLNODES", "F"}, {"EXCLUDE", "t"}},
                       {{"ID", 3.0}, {"NAME", "   "}}});
  PersonRecord person;
  ASSERT_TRUE(table_.FindById(1, &person));
  EXPECT_EQ(std::string(person.NAME), full);
  EXPECT_EQ(std::string(person.PASSWORD), std::string(40, 'P'));
  EXPECT_EQ(person.ALLNODES, 1);
  EXPECT_EQ(person.EXCLUDE, 0);
  EXPECT_EQ(person.TYPE, 3);
  ASSERT_TRUE(table_.FindById(2, &person));
  // The read drops the trailing blanks but keeps the leading ones.
  EXPECT_STREQ(person.NAME, "  Lead");
  EXPECT_EQ(person.ALLNODES, 0);
  EXPECT_EQ(person.EXCLUDE, 1);
  // An all-blank name reads as an empty string.
  EXPECT_EQ(table_.GetNameById(3), "");
  // No row has ID 2.5, and record number 4 does not exist among the three rows.
  EXPECT_FALSE(table_.FindById(2.5, &person));
  EXPECT_FALSE(table_.ReadByRecordNumber(4, &person));
}

}  // namespace
}  // namespace sdx
