// The tag walk (t4 calls) against the record walk (d4top/d4skip) over the same tags, both ways,
// on a table with deleted rows and FOR tags; an empty tag; and another handle changing the
// index between the walk's steps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/xbase/cdx_key.h"
#include "platform/xbase/engine_index_calls.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

using testing::TempDir;

const FIELD4INFO kFields[] = {
    {"ID", 'B', 8, 0, 0}, {"NAME", 'C', 6, 0, 0}, {"TIME", 'N', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kTags[] = {
    {"T_ID", "ID", ".NOT. DELETED()", -340, 0}, {"T_NAME", "UPPER(NAME)", nullptr, 0, 0},
    {"T_TIMED", "TIME", nullptr, 0, 10},        {"T_NONE", "TIME", "TIME > 5000", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

struct Entry {
  long record;
  std::string key;
  bool operator==(const Entry& other) const { return record == other.record && key == other.key; }
};

class TagWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(code4initLow(&code_, nullptr, 6502, 1615, 0), 0);
    data_ = d4create(&code_, dir_.File("walk").c_str(), kFields, kTags);
    ASSERT_NE(data_, nullptr);
  }
  void TearDown() override { code4initUndo(&code_); }

  void Append(DATA4* data, double id, const char* name, long time) {
    ASSERT_EQ(testing::AppendIdNameTime(data, id, name, time), 0);
  }

  static Entry Current(TAG4* tag) {
    return Entry{t4recNo(tag), std::string(t4key(tag), t4keyLen(tag))};
  }

  // The tag's entries in its order, or backwards from its end.
  static std::vector<Entry> TagWalk(TAG4* tag, bool forward) {
    std::vector<Entry> entries;
    for (int rc = forward ? t4top(tag) : t4bottom(tag); rc == 0;
         rc = t4skip(tag, forward ? 1 : -1)) {
      entries.push_back(Current(tag));
    }
    EXPECT_EQ(t4recNo(tag), 0);
    EXPECT_EQ(t4key(tag), nullptr);
    EXPECT_EQ(t4eof(tag), forward ? 1 : 0);
    EXPECT_EQ(t4bof(tag), forward ? 0 : 1);
    return entries;
  }

  // The same through the records: the record numbers of the selected order in each direction.
  std::vector<long> RecordWalk(TAG4* tag, bool forward) {
    d4tagSelect(data_, tag);
    std::vector<long> records;
    for (int rc = forward ? d4top(data_) : d4bottom(data_); rc == 0 && !d4eof(data_);
         rc = d4skip(data_, forward ? 1 : -1)) {
      records.push_back(d4recNoLow(data_));
    }
    return records;
  }

  CODE4 code_;
  TempDir dir_;
  DATA4* data_ = nullptr;
};

// Every tag, both ways: the same records in the same order as the record walk, each with the
// key its record has in that tag.
TEST_F(TagWalkTest, GivesTheRecordWalksEntriesBothWays) {
  const char* kNames[] = {"ann", "Bob", "carl", "ANN", "dora"};
  for (long i = 0; i < 400; ++i)
    Append(data_, static_cast<double>(i * 7 % 400), kNames[i % 5], i % 37);
  for (long record : {1L, 2L, 50L, 51L, 399L, 400L}) {
    ASSERT_EQ(d4goLow(data_, record, 1), 0);
    ASSERT_EQ(d4delete(data_), 0);
  }
  // A pending change is written before the walk reads the index.
  ASSERT_EQ(d4goLow(data_, 3, 1), 0);
  ASSERT_EQ(f4assignLong(d4field(data_, "TIME"), 999), 0);
  TAG4* timed = d4tag(data_, "T_TIMED");
  ASSERT_EQ(t4top(timed), 0);
  EXPECT_EQ(t4recNo(timed), 3);
  EXPECT_EQ(t4keyDouble(timed), 999.0);

  for (const char* name : {"T_ID", "T_NAME", "T_TIMED"}) {
    SCOPED_TRACE(name);
    TAG4* tag = d4tag(data_, name);
    const std::vector<Entry> forward = TagWalk(tag, true);
    std::vector<Entry> backward = TagWalk(tag, false);
    std::vector<long> records;
    for (const Entry& e : forward) records.push_back(e.record);
    EXPECT_EQ(records, RecordWalk(tag, true));
    EXPECT_EQ(records.size(), std::string(name) == "T_ID" ? 394u : 400u);
    std::vector<long> reversed = RecordWalk(tag, false);
    EXPECT_EQ(std::vector<long>(records.rbegin(), records.rend()), reversed);
    EXPECT_EQ(std::vector<Entry>(backward.rbegin(), backward.rend()), forward);
    // Each key is the record's own.
    for (const Entry& e : forward) {
      ASSERT_EQ(d4goLow(data_, e.record, 1), 0);
      if (std::string(name) == "T_NAME") continue;
      const double value = f4double(d4field(data_, std::string(name) == "T_ID" ? "ID" : "TIME"));
      ASSERT_EQ(e.key, CdxDoubleKey(value));
    }
  }
  TAG4* tag = d4tag(data_, "T_ID");
  ASSERT_EQ(t4top(tag), 0);
  EXPECT_EQ(t4keyDouble(tag), 1.0);  // ID 0 is record 1's, deleted
  ASSERT_EQ(t4skip(tag, 2), 0);
  EXPECT_EQ(t4keyDouble(tag), 3.0);
  EXPECT_EQ(t4skip(tag, -5), r4bof);
  EXPECT_EQ(t4skip(tag, 1), 0);  // from before the first entry back onto it
  EXPECT_EQ(t4keyDouble(tag), 1.0);
  EXPECT_EQ(t4keyDouble(d4tag(data_, "T_NAME")), 0.0);  // not numeric
}

TEST_F(TagWalkTest, EmptyTagIsAtEofBothWays) {
  TAG4* tag = d4tag(data_, "T_TIMED");
  EXPECT_EQ(t4eof(tag), 1);  // not positioned yet
  EXPECT_EQ(t4top(tag), r4eof);
  for (long i = 0; i < 10; ++i) Append(data_, static_cast<double>(i), "x", i);
  tag = d4tag(data_, "T_NONE");
  for (bool forward : {true, false}) {
    EXPECT_EQ(forward ? t4top(tag) : t4bottom(tag), r4eof);
    EXPECT_EQ(t4eof(tag), 1);
    EXPECT_EQ(t4recNo(tag), 0);
    EXPECT_EQ(t4keyLen(tag), 0u);
    EXPECT_EQ(t4skip(tag, 1), r4eof);
  }
  EXPECT_EQ(t4top(nullptr), e4parmNull);
}

// Another handle appends, deletes and rekeys rows between the steps (splitting and merging
// leaves). The walk never goes back: on the unique T_ID its keys strictly rise (or fall), so no
// entry comes twice, and every row that stayed as it was throughout is met.
TEST_F(TagWalkTest, AnotherWriterBetweenStepsNeitherRepeatsNorLosesEntries) {
  constexpr long kRows = 3000;
  for (long i = 0; i < kRows; ++i) Append(data_, static_cast<double>(i * 2), "r", i);
  DATA4* other = d4open(&code_, dir_.File("walk").c_str());
  ASSERT_NE(other, nullptr);
  FIELD4* other_id = d4field(other, "ID");
  double next_id = 1;  // odd ids land between the existing ones
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    std::set<long> touched;
    std::vector<Entry> seen;
    TAG4* tag = d4tag(data_, "T_ID");
    long step = 0;
    for (int rc = forward ? t4top(tag) : t4bottom(tag); rc == 0;
         rc = t4skip(tag, forward ? 1 : -1), ++step) {
      seen.push_back(Current(tag));
      if (step % 3 != 0) continue;
      // Ahead of the walk and behind it: a new entry, a removed one, a changed key.
      Append(other, next_id, "n", 0);
      next_id += 2;
      const long record = 1 + (step * 7919) % kRows;
      touched.insert(record);
      ASSERT_EQ(d4goLow(other, record, 1), 0);
      if (step % 2 == 0) {
        ASSERT_EQ(d4deleted(other) ? d4recall(other) : d4delete(other), 0);
      } else {
        ASSERT_EQ(f4assignDouble(other_id, next_id), 0);
        next_id += 2;
      }
      ASSERT_EQ(d4flush(other), 0);
      // The entry the walk stands on is removed under it now and then.
      if (step % 9 == 0) {
        touched.insert(seen.back().record);
        ASSERT_EQ(d4goLow(other, seen.back().record, 1), 0);
        ASSERT_EQ(f4assignDouble(other_id, next_id), 0);
        next_id += 2;
        ASSERT_EQ(d4flush(other), 0);
      }
    }
    for (size_t i = 1; i < seen.size(); ++i) {
      ASSERT_EQ(CdxCompareKeys(seen[i - 1].key, seen[i].key) < 0, forward) << "at " << i;
    }
    std::set<long> met;
    for (const Entry& e : seen) met.insert(e.record);
    for (long record = 1; record <= kRows; ++record) {
      if (touched.count(record) == 0 && d4goLow(data_, record, 1) == 0 && !d4deleted(data_)) {
        EXPECT_EQ(met.count(record), 1u) << "record " << record;
      }
    }
  }
}

}  // namespace
}  // namespace sdx::xbase
