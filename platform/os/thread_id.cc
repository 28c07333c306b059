/*
 * Returns the kernel's id for the calling thread through gettid, as an unsigned long.
 */
#include "platform/os/thread_id.h"

#include <unistd.h>

namespace sdx::os {

unsigned long CurrentThreadId() { return static_cast<unsigned long>(gettid()); }

}  // namespace sdx::os
