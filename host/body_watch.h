// Holds every request body to an overall deadline. civetweb's own timeout is per read, so a
// client sending a byte now and then would hold a worker thread for as long as it likes; the
// watch thread looks at the workers a few times a second and shuts the reading side of a
// socket whose body is late, which wakes the worker with a short read and lets it answer 408.
// civetweb keeps its sockets to itself, so the pair of addresses is what finds one. The web
// host owns the watch, and one slot in each worker's request context.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdx::host {

struct BodySlot {
  std::chrono::steady_clock::time_point deadline;  // when reading the body must have ended
  bool reading = false;                            // the worker is in a read of the body
  bool timed_out = false;                          // the watch shut the reading side
  std::string remote_address;                      // the client, as civetweb writes it
  int remote_port = 0;
  int server_port = 0;
};

class BodyWatch {
 public:
  explicit BodyWatch(std::chrono::milliseconds timeout);
  BodyWatch(const BodyWatch&) = delete;
  BodyWatch& operator=(const BodyWatch&) = delete;
  ~BodyWatch();

  void Add(BodySlot* slot);  // slots must outlive the watch

  // A request head has arrived from this client: its body is due within the timeout.
  void Start(BodySlot* slot, const char* remote_address, int remote_port, int server_port);
  // Around every read of the body; EndRead returns false once the deadline has cut reading off.
  void BeginRead(BodySlot* slot);
  bool EndRead(BodySlot* slot);
  bool TimedOut(BodySlot* slot);

 private:
  void Run(std::stop_token stop);

  const std::chrono::milliseconds timeout_;
  std::mutex mutex_;  // guards every slot's fields and slots_
  std::vector<BodySlot*> slots_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: starts after and stops before the rest
};

}  // namespace sdx::host
