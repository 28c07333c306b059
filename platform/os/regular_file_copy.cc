#include "platform/os/regular_file_copy.h"

#include <filesystem>
#include <system_error>

namespace sdx::os {

bool CopyRegularFile(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Copying a folder or a device is no copy at all.
  if (!fs::is_regular_file(from, error)) return false;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

}  // namespace sdx::os
