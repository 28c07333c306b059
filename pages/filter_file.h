// The saved-filter file "filters.cfg" beside the page templates: section "Filters" holds one
// key per saved filter (its value text), and each operator's own section holds the key
// "default". The filter page and the saved-filter command read it here and write it through
// the profile-file layer, whose whole-file rewrites under a lock keep concurrent saves whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sdx {

inline constexpr std::string_view kFiltersSection = "Filters";
inline constexpr std::string_view kDefaultFilterKey = "default";

// How much of a value each reader takes; longer values are cut there, as they always were, so
// a filter saved with very long text values loads with its last keys empty.
inline constexpr size_t kFilterNameLimit = 254;    // a default filter's name
inline constexpr size_t kLoadValueLimit = 254;     // a filter loaded by the saved-filter command
inline constexpr size_t kDefaultValueLimit = 511;  // the default filter loaded by the filter page

// "<template folder>/filters.cfg".
std::string FilterFilePath(std::string_view template_folder);

// The value of `key` in `section`, at most `limit` bytes; empty when missing.
std::string ReadFilterValue(const std::string& path, std::string_view section, std::string_view key,
                            size_t limit);

// Appends the key names of `section` to `names` in file order, blanks removed at both ends (a
// line without '=' is a name of its own); true when the section had at least one entry. A
// missing or empty file has none.
bool ListFilterNames(const std::string& path, std::string_view section,
                     std::vector<std::string>* names);

}  // namespace sdx
