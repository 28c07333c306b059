#include "platform/os/host_name.h"

#include <limits.h>
#include <unistd.h>

namespace sdx::os {

std::string HostName() {
  // One byte more than the longest name, so that the name always ends in a zero.
  char name[HOST_NAME_MAX + 2] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

}  // namespace sdx::os
