/*
 * Lends response buffers and takes them back under one mutex. Take hands out the most recently
 * returned idle buffer first, and reserves a fresh one only when none is idle.
 */
#include "host/wire_buffer_pool.h"

#include <utility>

namespace sdx::host {

std::string WireBufferPool::Take() {
  {
    std::scoped_lock lock(mutex_);
    if (!idle_.empty()) {
      std::string buffer = std::move(idle_.back());
      idle_.pop_back();
      return buffer;
    }
  }
  std::string buffer;
  buffer.reserve(room_);
  return buffer;
}

void WireBufferPool::Give(std::string buffer) {
  // Example: with a room of 1000, returned capacities from 1000 to 4000 are kept, and smaller or
  // larger buffers are freed.
  if (buffer.capacity() < room_ || buffer.capacity() > 4 * room_) return;
  buffer.clear();
  std::scoped_lock lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(buffer));
}

size_t WireBufferPool::idle() {
  std::scoped_lock lock(mutex_);
  return idle_.size();
}

}  // namespace sdx::host
