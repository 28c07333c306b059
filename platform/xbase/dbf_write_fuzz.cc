// Fuzzes the write paths: the input is a DBF file, opened beside a small valid memo file; every
// field of its first record is assigned through each assignment call and flushed, a record is
// appended with every field assigned, changed and flushed again, deleted and recalled, and
// everything is read back. A descriptor's widths, types and null flags decide where each write
// lands, so each must stay inside its field and the record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xbase/fuzz_table_util.h"

namespace {

// Every assignment call with values at and past the limits of every field type; `round`
// varies the last value written so that a change differs from the append before it.
void AssignEveryField(DATA4* data, int round) {
  static const std::string kLong(300, 'x');
  const char* const kTexts[] = {
      "", "12", "-3.5", "T", "20240229", "99999999999999999999999", kLong.c_str()};
  const short fields = d4numFields(data);
  for (short j = 1; j <= fields; ++j) {
    FIELD4* field = d4fieldJ(data, j);
    for (const char* text : kTexts) f4assign(field, text);
    f4assignN(field, kLong.data(), static_cast<unsigned>(kLong.size()));
    f4assignChar(field, 'Y');
    f4assignDouble(field, 1e300);
    f4assignDouble(field, -0.25);
    f4assignLong(field, -2147483647L - 1);
    f4assignInt(field, round);
    f4assignNotNull(field);
    f4memoAssign(field, kLong.c_str());
    f4memoSetLen(field, 70);
    f4memoAssignN(field, "memo", static_cast<unsigned>(round % 5));
  }
}

void ReadEveryField(DATA4* data) {
  const short fields = d4numFields(data);
  for (short j = 1; j <= fields; ++j) {
    FIELD4* field = d4fieldJ(data, j);
    volatile double d = f4double(field);
    volatile unsigned long n = f4memoLen(field);
    volatile int null = f4null(field);
    (void)d;
    (void)n;
    (void)null;
    f4str(field);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static sdx::xbase::fuzzing::TableFolder folder("dbf-write-fuzz");
  if (!folder.WriteTable(bytes, size)) return 0;
  // A fresh memo file for every input, so that appended memos do not pile up across runs.
  folder.WriteMemoFile();
  DATA4* data = d4open(&folder.code, folder.table().c_str());
  if (data == nullptr) return 0;
  if (d4top(data) == 0) {
    AssignEveryField(data, 1);
    d4flush(data);
    ReadEveryField(data);
  }
  if (d4appendStart(data, 1) == 0) {
    d4blank(data);
    AssignEveryField(data, 2);
    if (d4append(data) == 0) {
      AssignEveryField(data, 3);
      d4delete(data);
      d4flush(data);
      d4recall(data);
      d4flush(data);
      ReadEveryField(data);
    }
  }
  d4bottom(data);
  ReadEveryField(data);
  d4close(data);
  return 0;
}
