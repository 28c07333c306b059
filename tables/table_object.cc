#include "tables/table_object.h"

#include <string>

#include "diagnostics/debug_window.h"
#include "diagnostics/web_log.h"
#include "platform/win/fatal_message.h"

namespace sdx {
namespace {

constexpr char kVersionMismatchCaption[] = "Database version mismatch";

const VersionRule* FindRule(const TableSchema& schema, unsigned found) {
  for (const VersionRule& rule : schema.rules) {
    if (rule.found == found) return &rule;
  }
  return nullptr;
}

// What the operators and the administrator must know about a table of the paging server:
// written to the web log and the debug window.
void Report(const awdb::AWCDataBase* base, const std::string& what) {
  const std::string line = std::string(base->name_) + " (" + base->full_name_ + "): " + what;
  WriteWebLog(line);
  WriteDebugWindow(line);
}

// Brings the table on disk to the expected version as its rule says. False when the table
// must stay closed: the pages would misread it in the layout it has.
bool ApplyRule(awdb::AWCDataBase* base, DATA4** data, FIELD4** fields, const TableSchema& schema,
               const VersionRule& rule) {
  switch (rule.action) {
    case VersionAction::kMigrate:
      if (base->Migrate(rule.field_map, data, fields, schema.fields, schema.tags) != 0) {
        Report(base, "the table could not be converted to version " +
                         std::to_string(schema.version) + " (" + base->failure() +
                         "); it stays closed until the next start");
        return false;
      }
      return true;
    case VersionAction::kRecreate:
      // The table opened and carries no stamp: it is of a layout older than any this program
      // can convert, and its data is given up.
      if (base->DeleteDB() != 0) {
        Report(base, "the unstamped table could not be removed; it stays closed");
        return false;
      }
      base->CreateDB(schema.fields, schema.tags);
      Report(base, "the unstamped table was replaced by an empty one");
      return true;
    case VersionAction::kStopProcess:
      sdx::win::FatalMessage(kVersionMismatchCaption, rule.stop_text);
  }
  return true;
}

}  // namespace

bool CreateMigrateOpen(awdb::AWCDataBase* base, DATA4** data, FIELD4** fields,
                       const TableSchema& schema) {
  base->BuildDBName();
  base->version_ = schema.version;
  base->CreateDB(schema.fields, schema.tags);
  unsigned found = 0;
  std::string damage;
  const xbase::Status read = base->ReadDBVersion(&found, &damage);
  if (!read.ok()) {
    // Unreadable is not unstamped: the files are the paging server's, and are never removed
    // or replaced because this program cannot read them.
    Report(base, "the table cannot be read (" + read.message() + "); it stays closed");
    return false;
  }
  if (!damage.empty()) Report(base, "the table is damaged: " + damage + "; opened with those");
  if (found != schema.version) {
    const VersionRule* rule = FindRule(schema, found);
    if (rule != nullptr && !ApplyRule(base, data, fields, schema, *rule)) return false;
  }
  if (base->OpenDB(data, fields) == 0) return false;
  if (d4readOnly(*data) != 0) {
    Report(base,
           "the table is open read-only (no write access to its files); replies cannot "
           "be stored");
  }
  return true;
}

}  // namespace sdx
