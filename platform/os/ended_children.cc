/*
 * Sets SIGCHLD to ignored, so the kernel reaps children as they end.
 */
#include "platform/os/ended_children.h"

#include <signal.h>

namespace sdx::os {

void LetEndedChildrenGo() { signal(SIGCHLD, SIG_IGN); }

}  // namespace sdx::os
