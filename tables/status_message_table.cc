/*
 * At construction, reads a folder from the Sdx24 "path" setting of the EVHUB ini file, falling
 * back to the current folder, and stores it in folder_. Serves MSG texts by ID through
 * TextByIdLocked.
 */
#include "tables/status_message_table.h"

#include <cstring>

#include "platform/misc/evhub_ini.h"
#include "platform/os/current_folder.h"
#include "platform/win/profile_file.h"
#include "platform/xbase/base_codes.h"
#include "tables/message_table.h"

namespace sdx {
namespace {

enum Field { kId, kMsg };

constexpr FIELD4INFO kFields[] = {
    {"ID", 'B', 8, 0, 0},
    {"MSG", 'C', 254, 0, 0},
    {nullptr, 0, 0, 0, 0},
};

constexpr TAG4INFO kTags[] = {
    {"T_ID", "ID", ".NOT. DELETED()", xbase::kErrUnique, 0},
    {"T_MSG", "LEFT(UPPER(TRIM(MSG)),240)", ".NOT. DELETED()", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// A table stamped 0 is migrated to version 1 with the field map "0,1".
constexpr VersionRule kRules[] = {{0, VersionAction::kMigrate, "0,1", nullptr}};

constexpr TableSchema kSchema = {kFields, kTags, 1, kRules, "T_ID"};

}  // namespace

StatusMessageTable::StatusMessageTable() {
  // The default is fetched as into a 254-byte buffer: a longer current folder gives none.
  std::string folder = sdx::win::GetPrivateProfileString("Sdx24", "path", os::CurrentFolder(253),
                                                         sdx::misc::EVHUB_INI());
  // Settings copied from Windows may end the folder with either separator.
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // Folders longer than folder_ are truncated, and the result is always terminated.
  const size_t length = std::min(folder.size(), sizeof folder_ - 1);
  std::memcpy(folder_, folder.data(), length);
  folder_[length] = '\0';
}

bool StatusMessageTable::OpenTable() { return OpenWithSchema(kSchema); }

std::string StatusMessageTable::GetTextById(double id) {
  std::scoped_lock lock(table_lock_);
  return TextByIdLocked(data_, fields_[kMsg], id);
}

}  // namespace sdx
