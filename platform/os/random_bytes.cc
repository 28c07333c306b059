/*
 * Fills a caller's buffer from getrandom, advancing past each short read and retrying any call
 * interrupted by a signal.
 */
#include "platform/os/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace sdx::os {

bool FillRandom(void* bytes, size_t size) {
  auto* next = static_cast<unsigned char*>(bytes);
  while (size > 0) {
    const ssize_t n = getrandom(next, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace sdx::os
