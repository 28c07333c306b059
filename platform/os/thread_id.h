// The calling thread's id as the kernel numbers it, the number that names each worker thread's
// web log file.
#pragma once

namespace sdx::os {

unsigned long CurrentThreadId();

}  // namespace sdx::os
