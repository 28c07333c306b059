// Fuzzes the table reader: the input is a DBF file, opened beside a small valid memo file and
// walked record by record with every field read (memos included) through the engine calls.
#include <cstddef>
#include <cstdint>

#include "platform/xbase/fuzz_table_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static sdx::xbase::fuzzing::TableFolder folder("dbf-read-fuzz");
  static const bool memo_written = (folder.WriteMemoFile(), true);
  (void)memo_written;
  if (!folder.WriteTable(bytes, size)) return 0;
  DATA4* data = d4open(&folder.code, folder.table().c_str());
  if (data == nullptr) return 0;
  const short fields = d4numFields(data);
  long steps = 0;
  for (int rc = d4top(data); rc == 0 && steps < 100000; rc = d4skip(data, 1), ++steps) {
    for (short j = 1; j <= fields; ++j) {
      FIELD4* field = d4fieldJ(data, j);
      volatile double d = f4double(field);
      volatile long l = f4long(field);
      volatile unsigned long n = f4memoLen(field);
      (void)d;
      (void)l;
      (void)n;
      f4str(field);
    }
  }
  d4bottom(data);
  d4skip(data, -1);
  d4close(data);
  return 0;
}
