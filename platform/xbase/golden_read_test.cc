// Every row and field of the golden tables (written by an independent xBase engine) and of the
// Visual FoxPro Northwind sample reads as their listings say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/xbase/engine_calls.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

using nlohmann::json;
using testing::LoadListing;
using testing::TempDir;

// The listings write bytes 0x80..0xFF as \u00XX; back to the table's single bytes.
std::string Bytes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Lead bytes 0xC0..0xC3 start the two-byte sequences for code points up to 0xFF. "\xC3\xA9"
    // gives (3 << 6) | 0x29 = 0xE9. Every other byte is copied as it is.
    if (c >= 0xC0 && c <= 0xC3 && i + 1 < utf8.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F)));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string Hex(const char* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // Two lowercase digits per byte, high nibble first, so 0x1F becomes "1f". This matches the
    // listings' "raw" text.
    out.push_back(kDigits[static_cast<unsigned char>(p[i]) >> 4]);
    out.push_back(kDigits[static_cast<unsigned char>(p[i]) & 15]);
  }
  return out;
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Base64(const std::string& in) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Each full group of three bytes gives four characters. Any one or two bytes left over are
  // handled below with '=' padding. For example "ab" is v = 0x616200, which gives "YWI=". Empty
  // input gives "".
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16 |
                 static_cast<unsigned char>(in[i + 1]) << 8 | static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  if (i < in.size()) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

class GoldenReadTest : public ::testing::Test {
 protected:
  // Every test opens its tables through this one context. TearDown releases it even after a failed
  // assertion.
  void SetUp() override { ASSERT_EQ(code4initLow(&code_, nullptr, 6502, 1615, 0), 0); }
  void TearDown() override { code4initUndo(&code_); }
  CODE4 code_;
};

TEST_F(GoldenReadTest, GoldenTablesReadAsListed) {
  TempDir dir;
  ASSERT_TRUE(testing::CopyFixtures("xbase-golden", dir.path()));
  nlohmann::json listing;
  ASSERT_TRUE(LoadListing("xbase-golden", &listing));
  for (const json& table : listing["tables"]) {
    const std::string name = table["table"];
    SCOPED_TRACE(name);
    DATA4* data = d4open(&code_, dir.File(table["files"]["dbf"]).c_str());
    ASSERT_NE(data, nullptr);
    const json& header = table["dbf_header"];
    // Both the count and the record width must agree with the header values in the listing before
    // any row is read.
    EXPECT_EQ(_d4recCountDo2(data, 0), header["record_count"].get<long>());
    EXPECT_EQ(d4recWidth(data), header["record_length"].get<unsigned long>());
    ASSERT_EQ(d4numFields(data), static_cast<short>(table["fields"].size()));
    for (size_t j = 0; j < table["fields"].size(); ++j) {
      const json& f = table["fields"][j];
      FIELD4* field = d4fieldJ(data, static_cast<short>(j + 1));
      EXPECT_STREQ(f4name(field), f["name"].get<std::string>().c_str());
      // The engine's type letter is compared with the first character of the listing's type
      // string.
      EXPECT_EQ(f4type(field), f["type"].get<std::string>()[0]);
      // Wide character fields keep the high byte of their width in the decimals byte.
      const unsigned long width = f["length"].get<unsigned long>() +
                                  (f["type"] == "C" ? 256 * f["decimals"].get<unsigned long>() : 0);
      // For example, a C field listed with length 44 and decimals 1 must report 300.
      EXPECT_EQ(f4len(field), width);
    }

    long expected_record = 1;
    // The walk starts at the top and moves one record at a time until the engine returns nonzero.
    // expected_record follows the position so that the matching listing row can be picked.
    for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1), ++expected_record) {
      const json& record = table["records"][static_cast<size_t>(expected_record - 1)];
      ASSERT_EQ(d4recNoLow(data), record["recno"].get<long>());
      // The whole record buffer is compared, d4recWidth bytes written as hex, and not only the
      // decoded values.
      EXPECT_EQ(Hex(d4record(data), d4recWidth(data)), record["raw"].get<std::string>());
      EXPECT_EQ(d4deleted(data) != 0, record["deleted"].get<bool>());
      for (const auto& [field_name, value] : record["values"].items()) {
        SCOPED_TRACE(field_name + " of record " + std::to_string(expected_record));
        FIELD4* field = d4field(data, field_name.c_str());
        ASSERT_NE(field, nullptr);
        switch (f4type(field)) {
          case 'B':
          case 'N':
            EXPECT_EQ(f4double(field), value.get<double>());
            // f4long is checked only for integral values under 2e9. This keeps the comparison
            // below 2^31, which is about 2.147e9.
            if (value.is_number_integer() && std::fabs(value.get<double>()) < 2e9) {
              EXPECT_EQ(f4long(field), value.get<long>());
            }
            break;
          case 'C':
            // Here the field is compared at its full width with its padding, unlike the Northwind
            // test, which trims.
            EXPECT_EQ(std::string(f4str(field), f4len(field)), Bytes(value.get<std::string>()));
            break;
          case 'L':
            EXPECT_EQ(f4true(field) != 0, value.get<bool>());
            break;
          case 'M':
            EXPECT_EQ(std::string(f4memoStr(field), f4memoLen(field)),
                      Bytes(value.get<std::string>()));
            break;
          default:
            ADD_FAILURE() << "unexpected field type";
        }
      }
    }
    // The walk must have visited every listed record, deleted ones included, and must end at end
    // of file.
    EXPECT_EQ(expected_record - 1, header["record_count"].get<long>());
    EXPECT_TRUE(d4eof(data));
    EXPECT_EQ(d4close(data), 0);
  }
}

TEST_F(GoldenReadTest, VisualFoxProNorthwindReadsAsListed) {
  TempDir dir;
  ASSERT_TRUE(testing::CopyFixtures("vfp-northwind", dir.path()));
  nlohmann::json listing;
  ASSERT_TRUE(LoadListing("vfp-northwind", &listing));
  // Here the listing keys tables by file name, so the key opens the table directly.
  for (const auto& [name, table] : listing["tables"].items()) {
    SCOPED_TRACE(name);
    DATA4* data = d4open(&code_, dir.File(name).c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(_d4recCountDo2(data, 0), table["record_count"].get<long>());
    ASSERT_EQ(d4numFields(data), static_cast<short>(table["fields"].size()));
    size_t index = 0;
    for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1), ++index) {
      const json& record = table["records"][index];
      ASSERT_EQ(d4recNoLow(data), record["recno"].get<long>());
      EXPECT_EQ(d4deleted(data) != 0, record["deleted"].get<bool>());
      for (const auto& [field_name, value] : record["values"].items()) {
        SCOPED_TRACE(field_name + " of record " + std::to_string(index + 1));
        FIELD4* field = d4field(data, field_name.c_str());
        ASSERT_NE(field, nullptr);
        // The field's raw bytes, taken untrimmed from the record, are used by the C, D and '0'
        // checks.
        const std::string raw(f4ptr(field), f4len(field));
        switch (f4type(field)) {
          case 'I':
            EXPECT_EQ(f4long(field), value.get<long>());
            break;
          case 'N':
            EXPECT_EQ(f4double(field), value.get<double>());
            break;
          case 'Y':
            // Currency values are written in the listing as decimal text and parsed here to a
            // double.
            EXPECT_EQ(f4double(field), std::stod(value.get<std::string>()));
            break;
          case 'C':
            EXPECT_EQ(RightTrimmed(raw), Bytes(value.get<std::string>()));
            break;
          case 'D':
            if (value.is_null()) {
              // An empty date is eight spaces.
              EXPECT_EQ(raw, "        ");
            } else {
              std::string iso = value.get<std::string>();
              // An ISO date is compared without its dashes, so "1996-07-04" must be stored as
              // "19960704".
              EXPECT_EQ(raw, iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2));
            }
            break;
          case 'M':
          // A null value means an empty memo. An object holds binary content as base64. A string
          // is text decoded by Bytes.
          case 'G': {
            const std::string memo(f4memoStr(field), f4memoLen(field));
            if (value.is_null()) {
              EXPECT_EQ(memo, "");
            } else if (value.is_object()) {
              EXPECT_EQ(Base64(memo), value["bytes_b64"].get<std::string>());
            } else {
              EXPECT_EQ(memo, Bytes(value.get<std::string>()));
            }
            break;
          }
          case '0':
            // This field is compared only as base64 of its raw bytes.
            EXPECT_EQ(Base64(raw), value["bytes_b64"].get<std::string>());
            break;
          default:
            ADD_FAILURE() << "unexpected field type " << static_cast<char>(f4type(field));
        }
      }
    }
    // The walk must reach exactly as many records as the listing holds.
    EXPECT_EQ(index, table["records"].size());
    EXPECT_EQ(d4close(data), 0);
  }
}

}  // namespace
}  // namespace sdx::xbase
