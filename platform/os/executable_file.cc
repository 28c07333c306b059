/*
 * A path counts as executable only when stat, following links, finds a regular file and access
 * grants execute.
 */
#include "platform/os/executable_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sdx::os {

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace sdx::os
