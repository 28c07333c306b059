// Tables made and changed through the engine calls: creation from a field list, appends,
// in-place changes under lock enforcement, memos, navigation and the header bytes kept right.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "platform/xbase/data4.h"
#include "platform/xbase/dbf_header.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

using testing::TempDir;

// The five values are name, type, width, decimals and a nullable flag, and the all-null entry ends
// the list. The memo asks for width 10 but is stored 4 wide, and the 511-wide C field needs the
// two-byte width checked below.
const FIELD4INFO kResponseFields[] = {
    {"LOG_ID", 'B', 8, 0, 0}, {"RSP_TIME", 'N', 11, 0, 0}, {"RSP_TEXT", 'M', 10, 0, 0},
    {"ACTIVE", 'L', 1, 0, 0}, {"NAME", 'C', 20, 0, 0},     {"TEXT", 'C', 511, 0, 0},
    {"AMOUNT", 'N', 8, 2, 0}, {nullptr, 0, 0, 0, 0},
};

class EngineTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(code4initLow(&code_, nullptr, 6502, 1615, 0), 0);
    // With enforcement on, changing an existing record needs its lock first; the appends in
    // AppendRow go through without one.
    code4lockEnforceSet(&code_, 1);
  }
  // Runs after every test, including those that leave their tables open.
  void TearDown() override { code4initUndo(&code_); }

  DATA4* Create(const std::string& name) {
    // Returns nullptr on failure, so every caller asserts on the handle.
    return d4create(&code_, dir_.File(name).c_str(), kResponseFields, nullptr);
  }

  // Appends one row with every field set.
  void AppendRow(DATA4* data, double id, const std::string& memo) {
    ASSERT_EQ(d4appendStart(data, 0), 0);
    ASSERT_EQ(d4blank(data), 0);
    // Between d4appendStart and d4append the new row has no record number yet, so d4recNoLow reads
    // 0.
    EXPECT_EQ(d4recNoLow(data), 0);
    ASSERT_EQ(f4assignDouble(d4field(data, "LOG_ID"), id), 0);
    // RSP_TIME is 11 wide, so for id 3 it stores 1700000003.
    ASSERT_EQ(f4assignLong(d4field(data, "RSP_TIME"), 1700000000 + static_cast<long>(id)), 0);
    ASSERT_EQ(f4memoAssign(d4field(data, "RSP_TEXT"), memo.c_str()), 0);
    ASSERT_EQ(f4assignChar(d4field(data, "ACTIVE"), 'T'), 0);
    ASSERT_EQ(f4assign(d4field(data, "NAME"), "row"), 0);
    // AMOUNT keeps two decimals: id 3 gives 0.75 and id 1 gives 0.25. The read-back check rounds
    // record*25/100 the same way.
    ASSERT_EQ(f4assignDouble(d4field(data, "AMOUNT"), id / 4), 0);
    ASSERT_EQ(d4append(data), 0);
  }

  CODE4 code_;
  TempDir dir_;
};

TEST_F(EngineTableTest, CreatedTableHasTheVisualFoxProLayout) {
  DATA4* data = Create("LogResponse");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4close(data), 0);
  const std::vector<uint8_t> bytes = testing::ReadWholeFile(dir_.File("LogResponse.dbf"));
  DbfHeader header;
  ASSERT_TRUE(ParseDbfHeader(bytes.data(), bytes.size(), bytes.size(), &header).ok());
  EXPECT_EQ(header.version(), 0x30);
  EXPECT_EQ(header.record_count(), 0u);
  // A 32-byte table header, seven 32-byte field descriptors (one per entry of kResponseFields),
  // one terminator byte, then 263 more bytes before the records.
  EXPECT_EQ(header.header_length(), 32 + 32 * 7 + 1 + 263);
  EXPECT_EQ(header.table_flags(), kFlagMemo);
  EXPECT_EQ(header.code_page(), 0x03);
  // A new table is its header plus the 0x1A end byte, with no records.
  EXPECT_EQ(bytes.size(), header.header_length() + 1u);
  EXPECT_EQ(bytes.back(), 0x1A);
  // A memo asked for 10 wide is a 4-byte binary pointer; a 511-wide C keeps its high byte in
  // the decimals byte.
  EXPECT_EQ(header.fields[2].width, 4u);
  // Descriptor j starts at 32 + 32*j and its byte 16 is the width, so the memo's width byte is at
  // 112.
  EXPECT_EQ(bytes[32 + 2 * 32 + 16], 4);
  EXPECT_EQ(header.fields[5].width, 511u);
  // 511 does not fit one byte: the width byte holds 0xFF and the next byte holds 0x01, and
  // 0x01*256 + 0xFF = 511.
  EXPECT_EQ(bytes[32 + 5 * 32 + 16], 0xFF);
  EXPECT_EQ(bytes[32 + 5 * 32 + 17], 0x01);
  // One deletion-flag byte plus every stored width, with the memo counted as 4:
  // 1+8+11+4+1+20+511+8 = 564.
  EXPECT_EQ(header.record_length(), 1 + 8 + 11 + 4 + 1 + 20 + 511 + 8);
  const std::vector<uint8_t> memo = testing::ReadWholeFile(dir_.File("LogResponse.fpt"));
  // The memo file is only its 512-byte header. That is 8 blocks of 64 bytes, so the next free
  // block is 8.
  ASSERT_EQ(memo.size(), 512u);
  EXPECT_EQ(memo[3], 8);   // next free block
  EXPECT_EQ(memo[7], 64);  // block size
}

TEST_F(EngineTableTest, AppendedRowsReadBackAfterReopening) {
  DATA4* data = Create("t");
  ASSERT_NE(data, nullptr);
  // 5000 bytes span many 64-byte blocks.
  const std::string long_memo(5000, 'x');
  AppendRow(data, 1, "first");
  AppendRow(data, 2, "");
  AppendRow(data, 3, long_memo);
  // After d4append the cursor stands on the appended row, record 3.
  EXPECT_EQ(d4recNoLow(data), 3);
  ASSERT_EQ(d4close(data), 0);

  data = d4open(&code_, dir_.File("t").c_str());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(_d4recCountDo2(data, 0), 3);
  const std::string memos[] = {"first", "", long_memo};
  long record = 0;
  // The first nonzero answer from d4skip, past record 3, ends the loop.
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
    ++record;
    EXPECT_EQ(f4double(d4field(data, "LOG_ID")), record);
    EXPECT_EQ(f4long(d4field(data, "RSP_TIME")), 1700000000 + record);
    EXPECT_EQ(std::string(f4memoStr(d4field(data, "RSP_TEXT"))), memos[record - 1]);
    EXPECT_EQ(f4memoLen(d4field(data, "RSP_TEXT")), memos[record - 1].size());
    EXPECT_TRUE(f4true(d4field(data, "ACTIVE")));
    // C fields read back at full width, blank-padded: "row" plus 17 spaces fills 20.
    EXPECT_EQ(std::string(f4str(d4field(data, "NAME"))), "row" + std::string(17, ' '));
    EXPECT_EQ(f4double(d4field(data, "AMOUNT")), std::round(record * 25.0) / 100);
  }
  EXPECT_EQ(record, 3);
  ASSERT_EQ(d4close(data), 0);
  // An empty memo is pointer 0, not an empty block.
  const std::vector<uint8_t> bytes = testing::ReadWholeFile(dir_.File("t.dbf"));
  DbfHeader header;
  ASSERT_TRUE(ParseDbfHeader(bytes.data(), bytes.size(), bytes.size(), &header).ok());
  // Records start right after the header, so the second row begins one record length further on.
  // fields[2].offset finds the memo's 4-byte pointer inside that row.
  const size_t second = header.header_length() + header.record_length();
  EXPECT_EQ(std::memcmp(&bytes[second + header.fields[2].offset], "\0\0\0\0", 4), 0);
  // Three records and the trailing 0x1A, nothing more.
  EXPECT_EQ(bytes.size(), header.header_length() + 3u * header.record_length() + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(EngineTableTest, EnforcementRefusesUnlockedChangesAndWritesNothing) {
  DATA4* data = Create("t");
  ASSERT_NE(data, nullptr);
  AppendRow(data, 7, "memo");
  // Standing on record 1 leaves the append behind, so the assignments below change an existing
  // row.
  ASSERT_EQ(d4goLow(data, 1, 1), 0);
  FIELD4* id = d4field(data, "LOG_ID");
  FIELD4* memo = d4field(data, "RSP_TEXT");
  // Unlocked under enforcement, each change is refused with -50 rather than buffered.
  EXPECT_EQ(f4assignDouble(id, 8), -50);
  EXPECT_EQ(f4memoAssign(memo, "changed"), -50);
  EXPECT_EQ(f4assign(d4field(data, "NAME"), "x"), -50);
  EXPECT_EQ(d4delete(data), -50);
  // The refused calls left no pending change, and the field still shows 7.
  EXPECT_EQ(d4changed(data, -1), 0);
  EXPECT_EQ(f4double(id), 7);
  ASSERT_EQ(d4unlock(data), 0);
  // Rereading record 1 from the file shows nothing was written.
  ASSERT_EQ(d4goLow(data, 1, 1), 0);
  EXPECT_EQ(f4double(id), 7);
  EXPECT_STREQ(f4memoStr(memo), "memo");

  // Locked, the same changes land, and d4unlock writes them.
  ASSERT_EQ(d4lockInternal(data, 1, 1, 1), 0);
  EXPECT_EQ(d4lockTest(data, 1), 1);
  ASSERT_EQ(f4assignDouble(id, 8), 0);
  ASSERT_EQ(f4memoAssign(memo, "changed"), 0);
  EXPECT_EQ(d4changed(data, -1), 1);
  // The unlock writes the pending changes, so d4top then reads 8 and "changed".
  ASSERT_EQ(d4unlock(data), 0);
  EXPECT_EQ(d4lockTest(data, 1), 0);
  ASSERT_EQ(d4top(data), 0);
  EXPECT_EQ(f4double(id), 8);
  EXPECT_STREQ(f4memoStr(memo), "changed");

  // Without enforcement an unlocked change is allowed.
  EXPECT_EQ(code4lockEnforceSet(&code_, 0), 1);
  EXPECT_EQ(f4assignDouble(id, 9), 0);
  ASSERT_EQ(d4flush(data), 0);
  ASSERT_EQ(d4goLow(data, 1, 1), 0);
  EXPECT_EQ(f4double(id), 9);
}

TEST_F(EngineTableTest, NavigationStopsAtBothEnds) {
  DATA4* data = Create("t");
  ASSERT_NE(data, nullptr);
  // On an empty table both ends answer r4eof, and the cursor counts as at eof and bof at once.
  EXPECT_EQ(d4top(data), r4eof);
  EXPECT_TRUE(d4eof(data));
  EXPECT_TRUE(d4bof(data));
  EXPECT_EQ(d4bottom(data), r4eof);
  for (int i = 1; i <= 3; ++i) AppendRow(data, i, "");
  EXPECT_EQ(d4top(data), 0);
  EXPECT_FALSE(d4eof(data));
  // Skipping back from the first row answers r4bof but keeps record 1 current.
  EXPECT_EQ(d4skip(data, -1), r4bof);
  EXPECT_TRUE(d4bof(data));
  EXPECT_EQ(d4recNoLow(data), 1);
  EXPECT_EQ(d4bottom(data), 0);
  EXPECT_EQ(d4recNoLow(data), 3);
  EXPECT_EQ(d4skip(data, 1), r4eof);
  EXPECT_TRUE(d4eof(data));
  // Skipping past the last of 3 rows leaves the cursor on record 4, the count plus one. A skip
  // back returns to 3.
  EXPECT_EQ(d4recNoLow(data), 4);
  EXPECT_EQ(d4skip(data, -1), 0);
  EXPECT_EQ(d4recNoLow(data), 3);
  // Direct moves to 4 or 0 fall outside 1..3 and are refused with r4entry, unlike the skip.
  EXPECT_EQ(d4goLow(data, 4, 1), r4entry);
  EXPECT_EQ(d4goLow(data, 0, 1), r4entry);
  EXPECT_EQ(d4goLow(data, 2, 1), 0);
  EXPECT_EQ(f4double(d4field(data, "LOG_ID")), 2);
}

TEST_F(EngineTableTest, DeletionFlagIsStoredAndRecalled) {
  DATA4* data = Create("t");
  ASSERT_NE(data, nullptr);
  AppendRow(data, 1, "");
  // Under enforcement, deleting and recalling each need the record lock.
  ASSERT_EQ(d4lockInternal(data, 1, 1, 1), 0);
  ASSERT_EQ(d4delete(data), 0);
  ASSERT_EQ(d4unlock(data), 0);
  // The reread after the unlock shows the flag reached the file.
  ASSERT_EQ(d4goLow(data, 1, 1), 0);
  EXPECT_TRUE(d4deleted(data));
  ASSERT_EQ(d4lockInternal(data, 1, 1, 1), 0);
  ASSERT_EQ(d4recall(data), 0);
  ASSERT_EQ(d4unlock(data), 0);
  ASSERT_EQ(d4goLow(data, 1, 1), 0);
  EXPECT_FALSE(d4deleted(data));
}

TEST_F(EngineTableTest, OpensByCaseInsensitiveNameWithItsMemoFile) {
  DATA4* data = Create("t");
  ASSERT_NE(data, nullptr);
  AppendRow(data, 1, "memo text");
  ASSERT_EQ(d4close(data), 0);
  std::filesystem::rename(dir_.File("t.dbf"), dir_.File("LOGRESP.DBF"));
  std::filesystem::rename(dir_.File("t.fpt"), dir_.File("LOGRESP.FPT"));
  // Opening "LogResp" finds the upper-case LOGRESP.DBF and its LOGRESP.FPT. Field names also match
  // without regard to case ("rsp_text").
  data = d4open(&code_, dir_.File("LogResp").c_str());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4top(data), 0);
  EXPECT_STREQ(f4memoStr(d4field(data, "rsp_text")), "memo text");
  EXPECT_EQ(d4open(&code_, dir_.File("missing").c_str()), nullptr);
}

TEST_F(EngineTableTest, HeaderBytesOfOtherProgramsArePreserved) {
  DATA4* data = Create("t");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4close(data), 0);
  std::vector<uint8_t> bytes = testing::ReadWholeFile(dir_.File("t.dbf"));
  // Bytes 12 to 27 are set to their own offsets, so any byte the engine rewrites shows.
  for (int i = 12; i < 28; ++i) bytes[i] = static_cast<uint8_t>(i);
  bytes[28] |= 0x04;
  bytes[29] = 0xC9;
  testing::WriteWholeFile(dir_.File("t.dbf"), bytes);

  data = d4open(&code_, dir_.File("t").c_str());
  ASSERT_NE(data, nullptr);
  // d4versionStamp reads bytes 12 to 15 little-endian: 0x0C, 0x0D, 0x0E, 0x0F give 0x0F0E0D0C.
  EXPECT_EQ(d4versionStamp(data), 0x0F0E0D0C);
  AppendRow(data, 1, "x");
  ASSERT_EQ(d4lockInternal(data, 1, 1, 1), 0);
  ASSERT_EQ(f4assignDouble(d4field(data, "LOG_ID"), 5), 0);
  ASSERT_EQ(d4unlock(data), 0);
  // Setting the stamp to 4 rewrites all four of its bytes as 04 00 00 00.
  ASSERT_EQ(d4versionStampSet(data, 4), 0);
  ASSERT_EQ(d4close(data), 0);
  const std::vector<uint8_t> after = testing::ReadWholeFile(dir_.File("t.dbf"));
  // Byte 4 is the low byte of the record count, 1 after the single append.
  EXPECT_EQ(after[4], 1);
  EXPECT_EQ(after[12], 4);
  for (int i = 13; i < 16; ++i) EXPECT_EQ(after[i], 0) << i;
  // Bytes 16 to 27, byte 28 with its added bit and byte 29 keep what the other program wrote.
  for (int i = 16; i < 28; ++i) EXPECT_EQ(after[i], i) << i;
  EXPECT_EQ(after[28], bytes[28]);
  EXPECT_EQ(after[29], 0xC9);
}

TEST_F(EngineTableTest, NumericAssignmentsThatDoNotFitAreRefused) {
  DATA4* data = Create("t");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4appendStart(data, 0), 0);
  ASSERT_EQ(d4blank(data), 0);
  FIELD4* time = d4field(data, "RSP_TIME");
  // -1234567890 is exactly 11 characters and fills RSP_TIME.
  ASSERT_EQ(f4assignLong(time, -1234567890), 0);
  EXPECT_EQ(std::string(f4ptr(time), 11), "-1234567890");
  // 1e12 needs 13 digits, more than 11, so the assignment fails and the previous bytes stay.
  EXPECT_LT(f4assignDouble(time, 1e12), 0);
  EXPECT_EQ(std::string(f4ptr(time), 11), "-1234567890");
  FIELD4* amount = d4field(data, "AMOUNT");
  ASSERT_EQ(f4assignDouble(amount, -3.5), 0);
  EXPECT_EQ(std::string(f4ptr(amount), 8), "   -3.50");
  ASSERT_EQ(f4assignDouble(amount, -0.001), 0);
  // -0.001 rounds to zero at two decimals and is written without a minus sign.
  EXPECT_EQ(std::string(f4ptr(amount), 8), "    0.00");
  // 123456789 plus ".00" needs 12 bytes, more than AMOUNT's 8.
  EXPECT_LT(f4assignLong(amount, 123456789), 0);
}

TEST_F(EngineTableTest, ContextCallsFollowTheirConventions) {
  CODE4 other;
  // A different third argument makes init fail with e4struct, and that context then opens nothing.
  EXPECT_EQ(code4initLow(&other, nullptr, 6501, 1615, 0), e4struct);
  EXPECT_EQ(d4open(&other, "x"), nullptr);
  char buffer[8];
  // c4ltoa45 right-justifies into exactly 5 bytes and writes no terminator, hence the
  // length-limited compares. A number too wide becomes all asterisks.
  c4ltoa45(42, buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "   42");
  c4ltoa45(-42, buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "  -42");
  c4ltoa45(123456, buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "*****");
  void* block = u4allocDefault(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<char*>(block)[15], 0);
  u4freeDefault(block);
  // error4default returns the code it records, and code4errorCode(…, 0) reads it back.
  EXPECT_EQ(error4default(&code_, -935, 1), -935);
  EXPECT_EQ(code4errorCode(&code_, 0), -935);

  Data4 table(Create("t"));
  ASSERT_TRUE(table.isValid());
  Field4 id(table, "LOG_ID");
  // A name the table lacks gives an invalid Field4 rather than a failure.
  Field4 missing(table, "NOPE");
  EXPECT_TRUE(id.isValid());
  EXPECT_FALSE(missing.isValid());
  EXPECT_EQ(f4type(id.field()), 'B');
  EXPECT_EQ(code4close(&code_), 0);
}

}  // namespace
}  // namespace sdx::xbase

namespace sdx::xbase {
namespace {

TEST(EngineVersionsTest, FoxProTwoAndDbaseTablesOpen) {
  TempDir dir;
  // The fixtures are copied, so their version bytes can be overwritten here.
  ASSERT_TRUE(testing::CopyFixtures("xbase-golden", dir.path()));
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
  struct Case {
    const char* table;
    uint8_t version;
    bool keep_memo;
    const char* first_memo;
  };
  // Each case writes a different version byte into byte 0. The last case also removes the memo
  // file, and its first memo then reads as "".
  const Case kCases[] = {
      {"LogResponse", 0xF5, true, "Acknowledged"},
      {"Devices", 0x03, true, nullptr},
      {"LogResponse", 0x83, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    const std::string path = dir.File(std::string(c.table) + ".dbf");
    std::vector<uint8_t> bytes = testing::ReadWholeFile(path);
    bytes[0] = c.version;
    testing::WriteWholeFile(path, bytes);
    if (!c.keep_memo) std::filesystem::remove(dir.File(std::string(c.table) + ".fpt"));
    DATA4* data = d4open(&code, path.c_str());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d4top(data), 0);
    // Every fixture table holds more than 10 rows.
    EXPECT_GT(_d4recCountDo2(data, 0), 10);
    if (c.first_memo != nullptr) {
      EXPECT_STREQ(f4memoStr(d4field(data, "RSP_TEXT")), c.first_memo);
    }
    d4close(data);
  }
  code4initUndo(&code);
}

TEST(EngineNullsTest, NullableFieldsGetTheHiddenFlagsField) {
  TempDir dir;
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
  // The fifth value 1 makes A and C nullable; B is not.
  const FIELD4INFO fields[] = {
      {"A", 'N', 5, 0, 1}, {"B", 'C', 4, 0, 0}, {"C", 'B', 8, 0, 1}, {nullptr, 0, 0, 0, 0}};
  DATA4* data = d4create(&code, dir.File("n").c_str(), fields, nullptr);
  ASSERT_NE(data, nullptr);
  // Three declared fields plus a hidden fourth that holds the null bits.
  ASSERT_EQ(d4numFields(data), 4);
  FIELD4* flags = d4fieldJ(data, 4);
  EXPECT_STREQ(f4name(flags), "_NullFlags");
  EXPECT_EQ(f4type(flags), '0');
  ASSERT_EQ(d4appendStart(data, 0), 0);
  ASSERT_EQ(d4blank(data), 0);
  // Bit 0 belongs to A and bit 1 to C, the nullable fields in declaration order, so 0x03 marks
  // both.
  f4ptr(flags)[0] = 0x03;  // both nullable fields null
  EXPECT_TRUE(f4null(d4field(data, "A")));
  EXPECT_TRUE(f4null(d4field(data, "C")));
  EXPECT_FALSE(f4null(d4field(data, "B")));
  // Clearing C's null state drops bit 1: 0x03 becomes 0x01, and A stays null.
  ASSERT_EQ(f4assignNotNull(d4field(data, "C")), 0);
  EXPECT_EQ(f4ptr(flags)[0], 0x01);
  ASSERT_EQ(d4append(data), 0);
  code4initUndo(&code);
}

// One context, several threads, each on a table of its own, opening and closing as they go.
TEST(EngineThreadsTest, DifferentTablesMayBeUsedFromDifferentThreads) {
  TempDir dir;
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
  code4lockEnforceSet(&code, 1);
  const FIELD4INFO fields[] = {
      {"ID", 'B', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
  std::vector<std::thread> threads;
  // Threads count failures here instead of asserting, because a failed gtest assertion would only
  // return from the lambda.
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Appended rather than "t" + std::to_string(t): g++ 12 at -O3 reports a false overlap
      // (-Wrestrict) for the literal-plus-temporary form.
      std::string leaf = "t";
      leaf += std::to_string(t);
      const std::string name = dir.File(leaf);
      DATA4* data = d4create(&code, name.c_str(), fields, nullptr);
      if (data == nullptr) {
        ++failures;
        return;
      }
      // Twenty rounds of ten appends each, with a close and reopen after every round.
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 10; ++i) {
          if (d4appendStart(data, 0) != 0 || d4blank(data) != 0 ||
              f4assignDouble(d4field(data, "ID"), t * 1000 + round * 10 + i) != 0 ||
              f4memoAssign(d4field(data, "NOTE"), "note") != 0 || d4append(data) != 0) {
            ++failures;
          }
        }
        if (d4close(data) != 0) ++failures;
        data = d4open(&code, name.c_str());
        // After reopening, the count must be ten per finished round: after the fifth round (round
        // 4) it must be 50.
        if (data == nullptr || _d4recCountDo2(data, 0) != (round + 1) * 10) {
          ++failures;
          return;
        }
      }
      d4close(data);
    });
  }
  // The context is shared, so code4initUndo runs only after every thread has joined.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  code4initUndo(&code);
}

}  // namespace
}  // namespace sdx::xbase

namespace sdx::xbase {
namespace {

// A walk both ways over wide records sees at once what another handle appends and changes
// ahead of it: records come from the file as it stands, never from an older copy.
TEST(EngineWalkTest, WalksBothWaysSeeingAnotherHandlesWrites) {
  TempDir dir;
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
  const FIELD4INFO fields[] = {
      {"ID", 'N', 10, 0, 0}, {"PAD", 'C', 1000, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* data = d4create(&code, dir.File("w").c_str(), fields, nullptr);
  ASSERT_NE(data, nullptr);
  constexpr long kRows = 300;
  for (long i = 1; i <= kRows; ++i) {
    ASSERT_EQ(d4appendStart(data, 0), 0);
    ASSERT_EQ(d4blank(data), 0);
    ASSERT_EQ(f4assignLong(d4field(data, "ID"), i), 0);
    ASSERT_EQ(d4append(data), 0);
  }
  // A second handle on the same file, in the same context.
  DATA4* other = d4open(&code, dir.File("w").c_str());
  ASSERT_NE(other, nullptr);
  FIELD4* id = d4field(data, "ID");
  long expected = 0;
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
    ASSERT_EQ(f4long(id), ++expected);
    ASSERT_EQ(d4recNoLow(data), expected);
    // At record 10 the other handle appends record 301 and writes -12 into record 12, ahead of the
    // walk.
    if (expected == 10) {
      // Another handle appends, and changes a record the walk has not reached.
      ASSERT_EQ(d4appendStart(other, 0), 0);
      ASSERT_EQ(d4blank(other), 0);
      ASSERT_EQ(f4assignLong(d4field(other, "ID"), kRows + 1), 0);
      ASSERT_EQ(d4append(other), 0);
      ASSERT_EQ(d4goLow(other, 12, 1), 0);
      ASSERT_EQ(f4assignLong(d4field(other, "ID"), -12), 0);
      ASSERT_EQ(d4flush(other), 0);
    }
    if (expected == 11) {
      // One step forward from record 11 reads the other handle's -12 in record 12. Stepping back
      // and restoring 12 lets the ID checks that follow hold.
      ASSERT_EQ(d4skip(data, 1), 0);
      ASSERT_EQ(f4long(id), -12);
      ASSERT_EQ(d4skip(data, -1), 0);
      ASSERT_EQ(f4assignLong(d4field(other, "ID"), 12), 0);
      ASSERT_EQ(d4flush(other), 0);
    }
  }
  // The appended row is met as well, so the forward walk counts 301.
  EXPECT_EQ(expected, kRows + 1);
  for (int rc = d4bottom(data); rc == 0; rc = d4skip(data, -1)) {
    // The backward walk reads every ID from 301 down to 1, including the restored 12.
    ASSERT_EQ(f4long(id), expected--);
  }
  EXPECT_EQ(expected, 0);
  EXPECT_TRUE(d4bof(data));  // and stayed on record 1
  EXPECT_EQ(d4recNoLow(data), 1);
  code4initUndo(&code);
}

}  // namespace
}  // namespace sdx::xbase
