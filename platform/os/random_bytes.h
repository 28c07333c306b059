// Unpredictable bytes from the kernel's random source, for values an attacker must not guess
// (session ids).
#pragma once

#include <cstddef>

namespace sdx::os {

// Fills `size` bytes at `bytes`; false when the kernel cannot give them (an interrupted call is
// repeated, never answered with fewer bytes).
bool FillRandom(void* bytes, size_t size);

}  // namespace sdx::os
