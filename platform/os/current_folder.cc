#include "platform/os/current_folder.h"

#include <unistd.h>

#include <vector>

namespace sdx::os {

std::string CurrentFolder(size_t longest) {
  // getcwd fails with ERANGE when the path and its terminating zero do not fit.
  std::vector<char> folder(longest + 1);
  if (getcwd(folder.data(), folder.size()) == nullptr) return {};
  return folder.data();
}

}  // namespace sdx::os
