// The process's id, which DiscMenu sets on its window (_NET_WM_PID) so that window managers and
// tools can find the process behind it.
#pragma once

namespace sdx::os {

long CurrentProcessId();

}  // namespace sdx::os
