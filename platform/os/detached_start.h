// Starting a program that runs on its own, the installer and the PDF reader of DiscMenu's
// buttons: the caller neither waits for it nor hears of its end. The starter ignores SIGCHLD
// and may block signals of its own; the program must not inherit either, since a program that
// waits for children of its own would never see them end.
#pragma once

#include <string>
#include <vector>

namespace sdx::os {

// Starts `program` (a path, not looked up along the search path) with `arguments` as its
// argument vector (the first is the name it runs under) and this process's environment, with
// every signal's handling at its default and no signal blocked. Returns 0 once it runs, or
// the errno of what failed: ENOENT for a missing program, EACCES for a file it may not run.
int StartDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace sdx::os
