/*
 * Thin wrappers over the xBase engine calls that the table objects share: choosing the tag, record
 * locks with retry, field reads and writes, and a numeric seek. Each passes its arguments to one
 * engine call, except ReadText, which trims the field's bytes itself.
 */
#include "tables/field_access.h"

#include <algorithm>

#include "platform/awdb/record_lock_wait.h"

namespace sdx {

namespace {
// ReadText's cap, whatever the field's width.
constexpr size_t kReadTextLimit = 255;
}  // namespace

void SelectTagByName(DATA4* data, const char* tag_name) {
  d4tagSelect(data, tag_name == nullptr ? nullptr : d4tag(data, tag_name));
}

int LockRecordWithRetry(DATA4* data, long record_number) {
  // The sleep and the limit come from the awdb layer's kRecordLockPatience, not from here.
  return awdb::LockRecordWaiting(data, static_cast<unsigned long>(record_number),
                                 awdb::kRecordLockPatience);
}

void UnlockRecords(DATA4* data) { d4unlock(data); }

double ReadDouble(const FIELD4* field) { return f4double(field); }

int32_t ReadLong(const FIELD4* field) { return static_cast<int32_t>(f4long(field)); }

int ReadInt(const FIELD4* field) { return f4int(field); }

std::string ReadText(const FIELD4* field) {
  const char* bytes = f4ptr(field);
  if (bytes == nullptr) return {};
  // Scanned here rather than with find_last_not_of, which searches its set once per byte: the
  // list page trims a few texts of mostly blanks for every row it shows.
  size_t end = std::min<size_t>(f4len(field), kReadTextLimit);
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
  return std::string(bytes, end);
}

std::string ReadMemoText(FIELD4* field) {
  const char* bytes = f4memoPtr(field);
  if (bytes == nullptr) return {};
  // Memo bytes are kept whole, with no trimming and no 255 cap, unlike ReadText.
  return std::string(bytes, f4memoLen(field));
}

int AssignDouble(FIELD4* field, double value) { return f4assignDouble(field, value); }

int AssignLong(FIELD4* field, int32_t value) { return f4assignLong(field, value); }

int AssignMemoText(FIELD4* field, std::string_view text) {
  // The size is narrowed to unsigned for the engine call.
  return f4memoAssignN(field, text.data(), static_cast<unsigned>(text.size()));
}

bool SeekDouble(DATA4* data, double id) { return d4seekDouble(data, id) == r4success; }

}  // namespace sdx
