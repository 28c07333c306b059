/*
 * Reads personnel rows from a table opened through OpenWithSchema, either by ID through a seek or
 * by physical record number, and copies each into a PersonRecord. Every public read takes
 * table_lock_, while ReadCurrentRecord expects the caller to hold it and to have positioned the
 * table. SortedProfileList combines CollectRecordNumbers and ReadByRecordNumber to list TYPE 0
 * rows as "NAME,ID", sorted without regard to case.
 */
#include "tables/personnel_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/xbase/base_codes.h"
#include "platform/xbase/engine_index_calls.h"

namespace sdx {
namespace {

enum Field { kId, kName, kAllNodes, kType, kExclude, kPassword };

constexpr FIELD4INFO kFields[] = {
    {"ID", 'B', 8, 0, 0},   {"NAME", 'C', 40, 0, 0},   {"ALLNODES", 'L', 1, 0, 0},
    {"TYPE", 'N', 1, 0, 0}, {"EXCLUDE", 'L', 1, 0, 0}, {"PASSWORD", 'C', 40, 0, 0},
    {nullptr, 0, 0, 0, 0},
};

constexpr TAG4INFO kTags[] = {
    {"T_ID", "ID", ".NOT. DELETED()", xbase::kErrUnique, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Tables stamped 0, 1 or 2 are migrated to version 3, each with its own field map string.
constexpr VersionRule kRules[] = {
    {0, VersionAction::kMigrate, "0,1,5", nullptr},
    {1, VersionAction::kMigrate, "0,1,2,3", nullptr},
    {2, VersionAction::kMigrate, "0,1,2,3,4", nullptr},
};

constexpr TableSchema kSchema = {kFields, kTags, 3, kRules, "T_ID"};

// Logical fields count as true for T, t, Y or y. The '\0' test is needed because strchr also finds
// the terminator of "TtYy".
bool IsTrue(const FIELD4* field) {
  const char* bytes = f4ptr(field);
  return bytes != nullptr && std::strchr("TtYy", bytes[0]) != nullptr && bytes[0] != '\0';
}

// Truncates to size - 1 bytes and always terminates. size must be nonzero, or size - 1 wraps
// around.
void CopyText(const std::string& text, char* out, size_t size) {
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

PersonnelTable::~PersonnelTable() { CloseTable(); }

bool PersonnelTable::OpenTable() { return OpenWithSchema(kSchema); }

bool PersonnelTable::FindById(double id, PersonRecord* record) {
  std::scoped_lock lock(table_lock_);
  // On a miss, record is left untouched.
  if (data_ == nullptr || !SeekDouble(data_, id)) return false;
  ReadCurrentRecord(record);
  return true;
}

std::string PersonnelTable::GetNameById(double id) {
  std::scoped_lock lock(table_lock_);
  if (data_ == nullptr || !SeekDouble(data_, id)) return {};
  return ReadText(fields_[kName]);
}

int PersonnelTable::CollectRecordNumbers(RecordNumberList* list) {
  std::scoped_lock lock(table_lock_);
  list->clear();
  if (data_ == nullptr) return 0;
  // T_ID leaves deleted rows out, so its entries alone answer: no row is read. A table without
  // its index is walked in record order.
  if (TAG4* tag = d4tagSelected(data_); tag != nullptr) {
    for (int rc = t4top(tag); rc == r4success; rc = t4skip(tag, 1)) {
      // Entries come in T_ID order, not record order; the test expects {2, 4, 1} for IDs 30, 10,
      // 40, 20 with record 3 deleted.
      list->push_back(static_cast<int32_t>(t4recNo(tag)));
    }
  } else {
    for (int rc = d4top(data_); rc == r4success && !d4eof(data_); rc = d4skip(data_, 1)) {
      list->push_back(static_cast<int32_t>(d4recNoLow(data_)));
    }
  }
  return static_cast<int>(list->size());
}

bool PersonnelTable::ReadByRecordNumber(int32_t record_number, PersonRecord* record) {
  std::scoped_lock lock(table_lock_);
  if (data_ == nullptr || d4goLow(data_, record_number, 1) != r4success) return false;
  ReadCurrentRecord(record);
  return true;
}

// Returns the ID just read.
double PersonnelTable::ReadCurrentRecord(PersonRecord* record) {
  record->ALLNODES = IsTrue(fields_[kAllNodes]) ? 1 : 0;
  CopyText(ReadText(fields_[kName]), record->NAME, sizeof record->NAME);
  record->ID = ReadDouble(fields_[kId]);
  // Only the low byte of TYPE is kept, so a stored 300 reads as 44.
  record->TYPE = static_cast<uint8_t>(ReadLong(fields_[kType]) & 0xFF);
  record->EXCLUDE = IsTrue(fields_[kExclude]) ? 1 : 0;
  CopyText(ReadText(fields_[kPassword]), record->PASSWORD, sizeof record->PASSWORD);
  return record->ID;
}

// Compares character by character after tolower. A proper prefix sorts first, so "ann" comes
// before "Anna".
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::vector<std::string> SortedProfileList(PersonnelTable* table) {
  RecordNumberList numbers;
  table->CollectRecordNumbers(&numbers);
  std::vector<std::string> profiles;
  for (int32_t number : numbers) {
    PersonRecord person;
    // Rows that fail to read are skipped, as are rows whose TYPE is not 0.
    if (!table->ReadByRecordNumber(number, &person) || person.TYPE != 0) continue;
    char id[64];
    // %.0f prints the ID without decimals, so 4.0 becomes "4".
    std::snprintf(id, sizeof id, "%.0f", person.ID);
    profiles.push_back(std::string(person.NAME) + "," + id);
  }
  SortAscendingNoCase(&profiles);
  return profiles;
}

void SortAscendingNoCase(std::vector<std::string>* list) {
  // Stable, so that equal entries keep their order (the profiles' ID order), as the repeated
  // passes of neighbour swaps the profile list was always sorted with do.
  std::stable_sort(list->begin(), list->end(), LessIgnoringCase);
}

}  // namespace sdx
