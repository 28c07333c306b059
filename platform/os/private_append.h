// Appending a record to a file in a folder that only this process's user may write: the web
// log's files. The host often runs as root and the folder's path is known to every local account,
// so neither the folder nor a file in it is followed through a symlink another account could
// have planted.
#pragma once

#include <string>
#include <string_view>

namespace sdx::os {

// Appends `bytes` in one write to file `name` of `folder`. The folder is made (mode 0700) when
// missing, refused when it is a symlink or another user owns it, and closed to others again when
// an earlier version left it group- or world-writable; the file is made with mode 0600. Returns
// 0, or the errno of what failed: EPERM for a folder of another owner, ENOSPC for a write that
// was cut short (a disk that filled during it), which the caller counts as a lost record.
int AppendToPrivateFile(const std::string& folder, const std::string& name, std::string_view bytes);

}  // namespace sdx::os
