// The process's current folder, the default base of the data and template folders when the
// settings name none.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace sdx::os {

// The current folder, or the empty text when it cannot be read or is longer than `longest`
// bytes: a caller that mirrors a fixed-size buffer gets nothing rather than a cut path.
std::string CurrentFolder(size_t longest = PATH_MAX - 1);

}  // namespace sdx::os
