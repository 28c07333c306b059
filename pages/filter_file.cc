/*
 * Reads the saved-filter file through the profile-file layer. FilterFilePath names it,
 * ReadFilterValue takes one key's value cut to the caller's limit, and ListFilterNames lists a
 * section's keys.
 */
#include "pages/filter_file.h"

#include "platform/win/profile_file.h"

namespace sdx {

std::string FilterFilePath(std::string_view template_folder) {
  return std::string(template_folder) + "/filters.cfg";
}

std::string ReadFilterValue(const std::string& path, std::string_view section, std::string_view key,
                            size_t limit) {
  std::string value = win::GetPrivateProfileString(section, key, "", path);
  // A longer value is truncated rather than refused: 611 bytes read with limit 254 keep the first
  // 254.
  if (value.size() > limit) value.resize(limit);
  return value;
}

bool ListFilterNames(const std::string& path, std::string_view section,
                     std::vector<std::string>* names) {
  const std::vector<win::ProfileEntry> entries = win::GetPrivateProfileSection(section, path);
  for (const win::ProfileEntry& entry : entries) names->push_back(entry.key);
  // The result only says whether entries were found; names already in the vector stay ahead of the
  // new ones.
  return !entries.empty();
}

}  // namespace sdx
