/*
 * Reads SDX_OBJECT_NAME_SUFFIX from the environment and gives an empty string when it is unset.
 */
#include "platform/win/object_name_suffix.h"

#include <cstdlib>

namespace sdx::win {

std::string ObjectNameSuffix() {
  const char* value = std::getenv("SDX_OBJECT_NAME_SUFFIX");
  return value != nullptr ? value : "";
}

}  // namespace sdx::win
