#include "platform/awdb/awc_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/awdb/record_lock_wait.h"
#include "platform/xbase/base_codes.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/file_names.h"

namespace sdx::awdb {

namespace {

using xbase::CompanionFileName;
using xbase::ResolveFileName;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsMemo(int type) { return type == 'M' || type == 'G' || type == 'W'; }
bool IsNumber(int type) {
  return type == 'B' || type == 'N' || type == 'F' || type == 'I' || type == 'Y';
}

// The field map: comma-separated 0-based field numbers. False on anything else.
bool ParseFieldMap(const char* text, std::vector<int>* map) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p != '\0') {
    char* end = nullptr;
    const long number = std::strtol(p, &end, 10);
    if (end == p || number < 0 || number > 32767) return false;
    map->push_back(static_cast<int>(number));
    p = end;
    while (*p == ' ') ++p;
    if (*p == ',') ++p;
  }
  return true;
}

// The context's error code, left as it was.
int LastError(CODE4* code) {
  const int code_now = code4errorCode(code, 0);
  code4errorCode(code, code_now);
  return code_now != 0 ? code_now : xbase::kErrOpen;
}

// Copies one field of the old row into the new row being appended, converting between types
// as the new layout needs. Not 0 when the old value could not be read.
int CopyField(CODE4* code, FIELD4* from, FIELD4* to) {
  const int from_type = f4type(from);
  const int to_type = f4type(to);
  if (IsMemo(from_type) || IsMemo(to_type)) {
    code4errorCode(code, 0);
    const char* text = f4memoStr(from);
    const unsigned long length = f4memoLen(from);
    if (code4errorCode(code, 0) != 0 || text == nullptr) return xbase::kErrMemo;
    return IsMemo(to_type) ? f4memoAssignN(to, text, static_cast<unsigned>(length))
                           : f4assignN(to, text, static_cast<unsigned>(length));
  }
  if (from_type == to_type && f4len(from) == f4len(to) && f4decimals(from) == f4decimals(to)) {
    // The row being appended is written whole, so its bytes may be set directly.
    std::memcpy(f4ptr(to), f4ptr(from), f4len(to));
    return xbase::kSuccess;
  }
  if (IsNumber(from_type) && IsNumber(to_type)) return f4assignDouble(to, f4double(from));
  const char* text = f4str(from);
  return f4assignN(to, text, static_cast<unsigned>(f4len(from)));
}

// Moves `from` over `to`; an empty `from` removes `to`. True when done (or nothing to remove).
bool MoveOne(const std::string& from, const std::string& to) {
  if (from.empty()) return !Exists(to) || std::remove(to.c_str()) == 0;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Writes the journal whole under a scratch name, flushed, then gives it its name: it exists
// complete or not at all.
bool WriteJournal(const std::string& path, const std::string& text) {
  const std::string scratch = path + ".new";
  std::FILE* file = std::fopen(scratch.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(::fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  ok = ok && std::rename(scratch.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(scratch.c_str());
  return ok;
}

bool ReadJournal(const std::string& path, std::string* text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text->append(buffer, n);
  std::fclose(file);
  return true;
}

}  // namespace

AWCDataBase::AWCDataBase() = default;
AWCDataBase::~AWCDataBase() = default;

void AWCDataBase::SetDBName(const char* name) { name_ = name != nullptr ? name : ""; }

void AWCDataBase::BuildDBName() {
  std::string folder(folder_, strnlen(folder_, sizeof(folder_)));
  // Folders copied from Windows settings may end in either separator.
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  full_name_ = folder.empty() ? std::string(name_) : folder + "/" + name_;
}

void AWCDataBase::RegisterHandles(DATA4** data, FIELD4** fields, int field_count) {
  data_ = data;
  fields_ = fields;
  field_count_ = field_count;
}

int AWCDataBase::CreateDB(const FIELD4INFO* fields, const TAG4INFO* tags) {
  if (code_base_ == nullptr || fields == nullptr) return xbase::kErrParmNull;
  RecoverMigration();
  const std::string dbf = full_name_ + ".dbf";
  if (Exists(ResolveFileName(dbf))) return xbase::kSuccess;
  // Companions without their table belong to no table; a new one must not inherit them.
  DeleteDB();
  DATA4* data = d4create(code_base_, full_name_.c_str(), fields, tags);
  if (data == nullptr) return LastError(code_base_);
  const int rc = d4versionStampSet(data, static_cast<long>(version_));
  const int closed = d4close(data);
  return rc != 0 ? rc : closed;
}

unsigned AWCDataBase::GetDBVersion() {
  unsigned stamp = 0;
  std::string damage;
  return ReadDBVersion(&stamp, &damage).ok() ? stamp : 0;
}

xbase::Status AWCDataBase::ReadDBVersion(unsigned* stamp, std::string* damage) {
  *stamp = 0;
  damage->clear();
  std::unique_ptr<xbase::DbfTable> table;
  xbase::Status s = xbase::DbfTable::Open(ResolveFileName(full_name_ + ".dbf"), true, &table);
  if (!s.ok()) return s;
  uint32_t found = 0;
  s = table->ReadVersionStamp(&found);
  if (!s.ok()) return s;
  *stamp = found;
  *damage = table->damage();
  return s;
}

int AWCDataBase::DeleteDB() {
  int rc = xbase::kSuccess;
  for (const char* extension : {".dbf", ".fpt", ".cdx"}) {
    const std::string found = ResolveFileName(full_name_ + extension);
    if (Exists(found) && std::remove(found.c_str()) != 0) rc = xbase::kErrWrite;
  }
  return rc;
}

int AWCDataBase::OpenDB(DATA4** data, FIELD4** fields) {
  if (code_base_ == nullptr) return 0;
  if (open_ != nullptr) CloseDB();
  DATA4* opened = d4open(code_base_, full_name_.c_str());
  if (opened == nullptr) return 0;
  open_ = opened;
  bound_data_ = data;
  bound_fields_ = fields;
  if (data != nullptr) *data = opened;
  if (fields != nullptr) {
    const int available = d4numFields(opened);
    for (int i = 0; i < field_count_; ++i) {
      fields[i] = i < available ? d4fieldJ(opened, static_cast<short>(i + 1)) : nullptr;
    }
  }
  return 1;
}

void AWCDataBase::CloseDB() {
  if (open_ != nullptr) d4close(open_);
  open_ = nullptr;
  if (bound_data_ != nullptr) *bound_data_ = nullptr;
  if (bound_fields_ != nullptr) {
    for (int i = 0; i < field_count_; ++i) bound_fields_[i] = nullptr;
  }
  bound_data_ = nullptr;
  bound_fields_ = nullptr;
}

int AWCDataBase::Migrate(const char* field_map, DATA4** data, FIELD4** fields,
                         const FIELD4INFO* new_fields, const TAG4INFO* new_tags) {
  failure_.clear();
  if (code_base_ == nullptr || new_fields == nullptr) return xbase::kErrParmNull;
  std::vector<int> map;
  if (!ParseFieldMap(field_map, &map)) return Failed(xbase::kErrParm, "bad field map");
  if (open_ != nullptr && (data == nullptr || *data == open_)) CloseDB();
  if (data != nullptr && *data != nullptr) {
    d4close(*data);
    *data = nullptr;
  }
  if (fields != nullptr) {
    for (int i = 0; i < field_count_; ++i) fields[i] = nullptr;
  }
  RecoverMigration();

  const std::string dbf = ResolveFileName(full_name_ + ".dbf");
  const std::string temp = full_name_ + kMigrateSuffix;
  DATA4* old_table = d4open(code_base_, dbf.c_str());
  if (old_table == nullptr) return Failed(LastError(code_base_), "cannot open the table");
  // The old table is held whole until its files are replaced: no other program appends to it
  // or changes a row that has been copied already.
  int rc = HoldWhole(old_table);
  if (rc == xbase::kSuccess) rc = BuildMigrated(old_table, temp, map, new_fields, new_tags);
  if (rc == xbase::kSuccess) rc = MoveIntoPlace(dbf, temp);
  d4close(old_table);
  RemoveTemp(temp);
  return rc;
}

int AWCDataBase::Failed(int rc, const std::string& why) {
  failure_ = why;
  return rc;
}

int AWCDataBase::HoldWhole(DATA4* table) {
  const int appending = WaitWhileLocked([&] { return d4lockAppend(table); }, record_lock_patience_);
  if (appending == r4locked) {
    return Failed(xbase::kErrLock, "another program held the table's append lock");
  }
  if (appending != xbase::kSuccess) return Failed(appending, "the table cannot be locked");
  const long count = _d4recCountDo2(table, 0);
  if (count < 0) return Failed(static_cast<int>(count), "cannot read the record count");
  for (long record = 1; record <= count; ++record) {
    const int rc =
        LockRecordWaiting(table, static_cast<unsigned long>(record), record_lock_patience_);
    if (rc == r4locked) {
      return Failed(xbase::kErrLock,
                    "row " + std::to_string(record) + " stayed locked by another program");
    }
    if (rc != xbase::kSuccess) {
      return Failed(rc, "row " + std::to_string(record) + " cannot be locked");
    }
  }
  return xbase::kSuccess;
}

void AWCDataBase::RemoveTemp(const std::string& temp) {
  for (const char* extension : {".dbf", ".fpt", ".cdx", ".cdx.new"}) {
    std::remove((temp + extension).c_str());
  }
}

int AWCDataBase::BuildMigrated(DATA4* old_table, const std::string& temp,
                               const std::vector<int>& map, const FIELD4INFO* new_fields,
                               const TAG4INFO* new_tags) {
  RemoveTemp(temp);
  const long count = _d4recCountDo2(old_table, 0);
  int rc = count < 0 ? static_cast<int>(count) : xbase::kSuccess;
  DATA4* new_table = nullptr;
  if (rc == xbase::kSuccess) {
    new_table = d4create(code_base_, temp.c_str(), new_fields, nullptr);
    if (new_table == nullptr) rc = LastError(code_base_);
  }
  std::vector<std::pair<FIELD4*, FIELD4*>> copies;
  for (size_t i = 0; rc == xbase::kSuccess && i < map.size(); ++i) {
    FIELD4* from = d4fieldJ(old_table, static_cast<short>(map[i] + 1));
    FIELD4* to = d4fieldJ(new_table, static_cast<short>(i + 1));
    if (from == nullptr || to == nullptr) rc = xbase::kErrParm;
    copies.emplace_back(from, to);
  }
  for (long record = 1; rc == xbase::kSuccess && record <= count; ++record) {
    rc = d4goLow(old_table, record, 0);
    if (rc == xbase::kSuccess) rc = d4appendStart(new_table, 0);
    if (rc == xbase::kSuccess) rc = d4blank(new_table);
    for (size_t i = 0; rc == xbase::kSuccess && i < copies.size(); ++i) {
      rc = CopyField(code_base_, copies[i].first, copies[i].second);
    }
    if (rc == xbase::kSuccess && d4deleted(old_table)) rc = d4delete(new_table);
    if (rc == xbase::kSuccess) rc = d4append(new_table);
  }
  if (rc == xbase::kSuccess) rc = d4versionStampSet(new_table, static_cast<long>(version_));
  if (rc == xbase::kSuccess && new_tags != nullptr && new_tags->name != nullptr) {
    rc = d4createIndex(new_table, new_tags);
  }
  if (new_table != nullptr) {
    const int closed = d4close(new_table);
    if (rc == xbase::kSuccess) rc = closed;
  }
  return rc == xbase::kSuccess ? rc : Failed(rc, "cannot build the new layout");
}

// The moves are written down before the first one, so that a process ending between them
// leaves a journal that the next CreateDB or Migrate completes: the table's files then always
// belong together, all old or (once the journal exists) all new.
int AWCDataBase::MoveIntoPlace(const std::string& dbf, const std::string& temp) {
  // The companions keep the letter case of the table's own files.
  std::vector<std::pair<std::string, std::string>> moves = {
      {temp + ".dbf", dbf},
      {temp + ".fpt", CompanionFileName(dbf, "fpt")},
      {temp + ".cdx", CompanionFileName(dbf, "cdx")},
  };
  std::string journal;
  for (auto& [from, to] : moves) {
    // A companion the new layout lacks is removed rather than replaced.
    if (!Exists(from)) from.clear();
    journal += from + '\t' + to + '\n';
  }
  const std::string journal_path = full_name_ + kJournalSuffix;
  if (!WriteJournal(journal_path, journal))
    return Failed(xbase::kErrWrite, "cannot write " + journal_path);
  int moved = 0;
  if (after_move_ != nullptr) after_move_(moved);
  for (const auto& [from, to] : moves) {
    if (!MoveOne(from, to)) return Failed(xbase::kErrWrite, "cannot move " + from + " to " + to);
    if (after_move_ != nullptr) after_move_(++moved);
  }
  std::remove(journal_path.c_str());
  return xbase::kSuccess;
}

void AWCDataBase::RecoverMigration() {
  const std::string journal_path = full_name_ + kJournalSuffix;
  std::string journal;
  if (ReadJournal(journal_path, &journal)) {
    size_t line_start = 0;
    for (size_t end; (end = journal.find('\n', line_start)) != std::string::npos;
         line_start = end + 1) {
      const std::string line = journal.substr(line_start, end - line_start);
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      const std::string from = line.substr(0, tab);
      // Moved already when it is gone; a companion without a source is one to remove.
      if (from.empty() || Exists(from)) MoveOne(from, line.substr(tab + 1));
    }
    std::remove(journal_path.c_str());
  }
  // New files without a journal were never complete: the old table is the table.
  RemoveTemp(full_name_ + kMigrateSuffix);
}

}  // namespace sdx::awdb
