// Copying one file over another, the way DiscMenu hands the installer its module list from the
// disc: only a regular file is copied, and no folder is made on the way.
#pragma once

#include <string>

namespace sdx::os {

// Copies regular file `from` (a symlink counts as what it leads to) to `to`, replacing an
// older `to`. False, with nothing copied, when `from` is missing or no regular file, or when
// the folder of `to` does not exist.
bool CopyRegularFile(const std::string& from, const std::string& to);

}  // namespace sdx::os
