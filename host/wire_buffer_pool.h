// WireBufferPool: the response buffers of the worker threads, lent for one response at a time
// and given back when it ends. A worker that kept a buffer of its own would keep it filled to
// the largest page it ever sent, so with hundreds of mostly idle workers the host's memory would
// creep up for hours as each of them, one by one, happened to serve a large page. Lent, the
// buffers in use follow the responses in flight; the last one given back is lent first, so the
// same few stay warm. The web host owns one; its writers borrow from it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace sdx::host {

class WireBufferPool {
 public:
  // Idle buffers kept for the next responses; more given back at once are freed.
  static constexpr size_t kMaxIdle = 64;

  // Lends buffers with room for `room` bytes; a buffer given back much larger than that (an
  // outsized head grew it) is freed instead of kept.
  explicit WireBufferPool(size_t room) : room_(room) {}
  WireBufferPool(const WireBufferPool&) = delete;
  WireBufferPool& operator=(const WireBufferPool&) = delete;

  // An empty buffer with room for at least `room` bytes.
  std::string Take();
  void Give(std::string buffer);
  size_t idle();

 private:
  const size_t room_;
  std::mutex mutex_;  // guards idle_
  std::vector<std::string> idle_;
};

}  // namespace sdx::host
