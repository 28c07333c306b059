/*
 * Writes each case's bytes into a fresh table with one 20-character field in a temporary folder,
 * one record per case, then reads them back by record number through ReadText and compares.
 * Because the stored values are padded to the width, the cases check what ReadText strips from the
 * end and what it keeps inside.
 */
#include "tables/field_access.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "platform/win/temp_folder_test_util.h"
#include "platform/xbase/engine_calls.h"

namespace sdx {
namespace {

// A text field's bytes as a table holds them, and the text that ReadText gives for them.
TEST(ReadTextTest, DropsTrailingBlanksAndZerosOnly) {
  struct Case {
    std::string_view stored;  // padded with blanks to the field's width
    std::string_view read;
  };
  const Case kCases[] = {
      {"", ""},
      {"Boiler", "Boiler"},
      {"  Boiler  pressure  ", "  Boiler  pressure"},
      {std::string_view("Pump\0\0\0", 7), "Pump"},
      {std::string_view("Pump \0 \0", 8), "Pump"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      {"                    ", ""},
      {"twenty characters!!!", "twenty characters!!!"},
  };
  testing::TempFolder folder("field_access");
  CODE4 code;
  ASSERT_EQ(code4initLow(&code, nullptr, kCode4InterfaceVersion, kCode4StructSize, 0), 0);
  static constexpr FIELD4INFO kFields[] = {{"TEXT", 'C', 20, 0, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* data = d4create(&code, (folder.path() + "/Texts").c_str(), kFields, nullptr);
  ASSERT_NE(data, nullptr);
  FIELD4* field = d4field(data, "TEXT");
  for (const Case& c : kCases) {
    ASSERT_EQ(d4appendStart(data, 0), 0);
    // The explicit size lets embedded zero bytes be stored rather than ending the text.
    ASSERT_EQ(f4assignN(field, c.stored.data(), static_cast<unsigned>(c.stored.size())), 0);
    ASSERT_EQ(d4append(data), 0);
  }
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // Record i+1 holds case i, because the cases were appended in order.
    ASSERT_EQ(d4goLow(data, static_cast<long>(i + 1), 0), 0);
    EXPECT_EQ(ReadText(field), kCases[i].read) << i;
  }
  code4close(&code);
}

}  // namespace
}  // namespace sdx
