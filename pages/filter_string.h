// The value text of a saved filter ("ProfileIds=...&...&RefreshTime=...") and the reading of
// such texts: the saved-filter commands write and load it, the filter page loads the
// operator's default with it.
#pragma once

#include <string>
#include <string_view>

#include "sessions/web_session.h"

namespace sdx {

// The part of `text` after the first occurrence of `key` (given with its "="), up to the next
// "&" or the end; empty when `key` does not occur.
std::string ExtractParam(std::string_view text, std::string_view key);

// Sets the ten filter members of `values` from `text`; a key the text lacks gives an empty text
// or 0.
void ApplyFilterString(WebSessionValues* values, std::string_view text);

// The value text of the ten filter members, as stored; nothing is escaped.
std::string FormatFilterString(const WebSessionValues& values);

}  // namespace sdx
