/*
 * Returns this process's id from getpid, widened to long.
 */
#include "platform/os/process_id.h"

#include <unistd.h>

namespace sdx::os {

long CurrentProcessId() { return static_cast<long>(getpid()); }

}  // namespace sdx::os
