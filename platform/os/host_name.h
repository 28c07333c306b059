// The machine's name, which DiscMenu sets beside its process id on its window
// (WM_CLIENT_MACHINE): a process id means something only on the machine it belongs to.
#pragma once

#include <string>

namespace sdx::os {

// The host name, or the empty text when it cannot be read.
std::string HostName();

}  // namespace sdx::os
