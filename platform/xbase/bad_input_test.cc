// Damaged tables and memo files give error codes or the documented fallbacks, never a crash,
// a hang or an allocation the file does not justify.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/xbase/dbf_table.h"
#include "platform/xbase/engine_calls.h"
#include "platform/xbase/field_value.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

using testing::TempDir;

// Stores the low 16 bits of v little-endian at `at`. v is 32-bit, so `count + 1` can be passed as
// is.
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(BadInputTest, DamagedTableHeadersAreRefused) {
  TempDir dir;
  std::vector<uint8_t> good;
  ASSERT_TRUE(testing::ReadFixture("xbase-golden/LogStatusMsgs.dbf", &good));
  // The damage offsets below reach byte 359 (96 + 264 - 1), so the fixture must be longer than
  // that.
  ASSERT_GT(good.size(), 400u);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Header bytes used: 0 is the version, 8–9 the header length, 10–11 the record length. Field
  // descriptors are 32 bytes each from byte 32. Byte 32 + 32 + 17 is byte 17 of the second
  // descriptor; for a character field it adds 0x40 × 256 = 16384 to the width.
  const Case kCases[] = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"cut inside the header", [](auto& b) { b.resize(20); }},
      {"cut inside the descriptors", [](auto& b) { b.resize(70); }},
      {"unknown version", [](auto& b) { b[0] = 0x8B; }},
      {"header length past the end", [](auto& b) { PutU16(b, 8, 0xFFF0); }},
      {"header length too small", [](auto& b) { PutU16(b, 8, 40); }},
      {"record length disagrees", [](auto& b) { PutU16(b, 10, 100); }},
      {"record length zero", [](auto& b) { PutU16(b, 10, 0); }},
      {"field wider than the record", [](auto& b) { b[32 + 32 + 17] = 0x40; }},
      {"no terminator", [](auto& b) { std::memset(b.data() + 96, 'A', 264); }},
      {"nameless field", [](auto& b) { b[32] = 0; }},
  };
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy of the good bytes.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    const std::string path = dir.File("bad.dbf");
    testing::WriteWholeFile(path, bytes);
    std::unique_ptr<DbfTable> table;
    Status s = DbfTable::Open(path, true, &table);
    EXPECT_FALSE(s.ok());
    EXPECT_LT(s.code(), 0);
    // Called with 0, it clears the context's error code. Here it resets the context, so the check
    // after d4open sees only what that open left.
    code4errorCode(&code, 0);
    EXPECT_EQ(d4open(&code, path.c_str()), nullptr);
    EXPECT_LT(code4errorCode(&code, 0), 0);
  }
  code4initUndo(&code);
}

// What a torn append leaves: the header counts records the file does not hold (whole). The
// table opens with the whole records, says what is wrong, and an append goes after them.
TEST(BadInputTest, CountPastTheDataOpensWithTheWholeRecords) {
  TempDir dir;
  const std::vector<uint8_t> good =
      testing::ReadWholeFile(testing::FixtureDir("xbase-golden") + "/LogStatusMsgs.dbf");
  // The header length is at bytes 8–9 and the record length at bytes 10–11. The count is taken
  // from bytes 4–5, its low 16 bits.
  const uint32_t header_length = good[8] | good[9] << 8;
  const uint32_t record_length = good[10] | good[11] << 8;
  const uint32_t count = good[4] | good[5] << 8;
  // More than three records, so "count - 1" still leaves several whole records.
  ASSERT_GT(count, 3u);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t whole;
  };
  // Setting byte 6 adds 65536 to the count. The cut case ends the file 5 bytes into the last
  // record, leaving count - 1 whole records.
  const Case kCases[] = {
      {"count one past the data", [&](auto& b) { PutU16(b, 4, count + 1); }, count},
      {"count far past the data", [](auto& b) { b[6] = 1; }, count},
      {"last record cut short",
       [&](auto& b) { b.resize(header_length + (count - 1) * record_length + 5); }, count - 1},
  };
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    bytes[28] = 0;  // the table alone, without its index
    c.damage(bytes);
    const std::string path = dir.File("torn.dbf");
    testing::WriteWholeFile(path, bytes);
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(DbfTable::Open(path, true, &table).ok());
    // The damage text must name the number of whole records actually found.
    EXPECT_NE(table->damage().find("records but the file holds " + std::to_string(c.whole)),
              std::string::npos)
        << table->damage();
    DATA4* data = d4open(&code, path.c_str());
    ASSERT_NE(data, nullptr);
    // The record count reported through the engine calls is the whole-record count, not the
    // header's.
    EXPECT_EQ(_d4recCountDo2(data, 0), static_cast<long>(c.whole));
    EXPECT_EQ(d4goLow(data, static_cast<long>(c.whole), 0), 0);
    EXPECT_EQ(d4bottom(data), 0);
    EXPECT_EQ(d4recNoLow(data), static_cast<long>(c.whole));
    ASSERT_EQ(d4appendStart(data, 0), 0);
    ASSERT_EQ(d4append(data), 0);
    // The append lands right after the whole records, as number whole + 1, not after the count the
    // header claimed.
    EXPECT_EQ(d4recNoLow(data), static_cast<long>(c.whole + 1));
    d4close(data);
  }
  code4initUndo(&code);
}

TEST(BadInputTest, DamagedMemosReadAsEmptyWithAnError) {
  TempDir dir;
  ASSERT_TRUE(testing::CopyFixtures("xbase-golden", dir.path()));
  const std::string fpt = dir.File("LogResponse.fpt");
  std::vector<uint8_t> memo = testing::ReadWholeFile(fpt);
  // Record 1 points at block 8: give it an absurd length; record 2's block lies past the end.
  memo[8 * 64 + 4] = 0x7F;
  testing::WriteWholeFile(fpt, memo);
  const std::string dbf = dir.File("LogResponse.dbf");
  std::vector<uint8_t> table = testing::ReadWholeFile(dbf);
  // Writes block 999999 into record 2's ten-character memo pointer.
  std::memcpy(&table[456 + 46 + 36], "    999999", 10);
  testing::WriteWholeFile(dbf, table);

  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
  DATA4* data = d4open(&code, dir.File("LogResponse").c_str());
  ASSERT_NE(data, nullptr);
  FIELD4* text = d4field(data, "RSP_TEXT");
  ASSERT_EQ(d4goLow(data, 1, 1), 0);
  // Confirms record 1 really points at block 8, the block damaged above.
  ASSERT_EQ(ReadMemoPointer(reinterpret_cast<uint8_t*>(f4ptr(text)), 10), 8u);
  code4errorCode(&code, 0);
  EXPECT_STREQ(f4memoStr(text), "");
  EXPECT_EQ(f4memoLen(text), 0u);
  // The memo reads as empty, and the error is left in the context rather than returned.
  EXPECT_EQ(code4errorCode(&code, 0), kErrMemo);

  ASSERT_EQ(d4goLow(data, 2, 1), 0);
  EXPECT_STREQ(f4memoStr(text), "");
  EXPECT_EQ(code4errorCode(&code, 0), kErrMemo);
  code4initUndo(&code);
}

TEST(BadInputTest, NumericGarbageReadsAsZero) {
  struct Case {
    const char* text;
    double value;
    bool valid;
  };
  // Blanks read as 0 and are valid. Stray characters, a lone sign, two points and '*' overflow
  // fill give 0 and are invalid.
  const Case kCases[] = {
      {"   12.25", 12.25, true},
      {"   -3.50", -3.5, true},
      {"        ", 0, true},
      {"+7      ", 7, true},
      {"  12    ", 12, true},
      {"********", 0, false},
      {"  1x2   ", 0, false},
      {"  -     ", 0, false},
      {"1.2.3   ", 0, false},
      {"  .5    ", 0.5, true},
      // Wider fields, whose last eight bytes are read at once.
      {" 1700000000", 1700000000, true},
      {"12345678901", 12345678901, true},
      {"          5", 5, true},
      {"1234567    ", 1234567, true},
      {"123 5678901", 0, false},
      {"       1 23", 0, false},
      {"   -12345678", -12345678, true},
      {"      123.5", 123.5, true},
      {"000000000000000042", 42, true},
      {"999999999999999999", 999999999999999999.0, true},
  };
  for (const Case& c : kCases) {
    bool valid = false;
    const auto width = static_cast<uint32_t>(std::strlen(c.text));
    EXPECT_EQ(ParseNumeric(reinterpret_cast<const uint8_t*>(c.text), width, &valid), c.value)
        << c.text;
    EXPECT_EQ(valid, c.valid) << c.text;
  }
  const uint8_t garbage[] = {'9', '9', 'x', ' ', '1', 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadMemoPointer(garbage, 10), 0u);
  // 9999999999 exceeds the largest uint32, 4294967295, so the pointer reads as 0.
  const uint8_t too_big[] = {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
  EXPECT_EQ(ReadMemoPointer(too_big, 10), 0u);
}

// A descriptor may give a binary field a width other than its type's; every assignment must
// then be refused without touching the bytes around the field, not write the type's width.
TEST(BadInputTest, AssignmentsKeepToAFieldsWidthInTheFile) {
  struct Case {
    char type;
    uint8_t width;
  };
  // Each width differs from the type's own: narrower ones, and one wider B.
  const Case kCases[] = {{'B', 4}, {'B', 12}, {'I', 2}, {'I', 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(1, c.type) + std::to_string(c.width));
    TempDir dir;
    const std::string path = dir.File("odd.dbf");
    CODE4 code;
    ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
    const FIELD4INFO fields[] = {
        {"ODD", 'C', 8, 0, 0}, {"NEXT", 'C', 20, 0, 0}, {nullptr, 0, 0, 0, 0}};
    DATA4* data = d4create(&code, path.c_str(), fields, nullptr);
    ASSERT_NE(data, nullptr);
    d4close(data);
    // ODD becomes the binary field; the record length stays, as NEXT gains what ODD loses.
    std::vector<uint8_t> bytes = testing::ReadWholeFile(path);
    // Byte 11 of a descriptor is its type and byte 16 its width. For B12, NEXT becomes 28 - 12 =
    // 16.
    bytes[32 + 11] = static_cast<uint8_t>(c.type);
    bytes[32 + 16] = c.width;
    bytes[64 + 16] = static_cast<uint8_t>(28 - c.width);
    testing::WriteWholeFile(path, bytes);

    data = d4open(&code, path.c_str());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d4appendStart(data, 0), 0);
    ASSERT_EQ(d4blank(data), 0);
    FIELD4* odd = d4field(data, "ODD");
    ASSERT_EQ(f4len(odd), c.width);
    // A snapshot of the blank record, to compare after the refused assignments.
    const std::string before(d4record(data), d4recWidth(data));
    EXPECT_EQ(f4assign(odd, "12"), kErrParm);
    EXPECT_EQ(f4assignDouble(odd, 12.5), kErrParm);
    EXPECT_EQ(f4assignLong(odd, 12), kErrParm);
    // A refused assignment must leave every byte unchanged, NEXT included.
    EXPECT_EQ(std::string(d4record(data), d4recWidth(data)), before);
    d4close(data);
    code4initUndo(&code);
  }
}

}  // namespace
}  // namespace sdx::xbase
