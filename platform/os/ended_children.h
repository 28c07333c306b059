// Letting started programs end without being waited for: DiscMenu starts the installer and the
// reader and never asks how they ended, so the kernel must reap them or each would stay behind
// as a zombie while the menu is open.
#pragma once

namespace sdx::os {

// Ignores SIGCHLD for the rest of the process's life: children that end are reaped at once, and
// a wait for them finds none. Programs started with StartDetached get the default back.
void LetEndedChildrenGo();

}  // namespace sdx::os
