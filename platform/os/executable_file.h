// Whether a path names a program this process may start: DiscMenu looks its buttons' programs
// up by name the way the platform's command line does, and only a file that can run counts.
#pragma once

#include <string>

namespace sdx::os {

// True for a regular file (a symlink counts as what it leads to) that this process may
// execute; false for a folder, a device, a missing path or a file without the right to run.
bool IsExecutableFile(const std::string& path);

}  // namespace sdx::os
