/*
 * Runs a watch thread that wakes every 100 ms. Each registered slot still in a body read past its
 * deadline is marked timed out, and the reading side of its connection is shut. Worker calls and
 * the thread take the same mutex, so every slot field is read and written under it.
 */
#include "host/body_watch.h"

#include <sys/socket.h>

#include "host/connection_socket.h"

namespace sdx::host {
namespace {

constexpr std::chrono::milliseconds kTick{100};

}  // namespace

BodyWatch::BodyWatch(std::chrono::milliseconds timeout)
    : timeout_(timeout), thread_([this](std::stop_token stop) { Run(stop); }) {}

// request_stop also wakes the thread's stop-aware wait; the jthread member then joins in its own
// destructor.
BodyWatch::~BodyWatch() {
  thread_.request_stop();
  wake_.notify_all();
}

void BodyWatch::Add(BodySlot* slot) {
  std::scoped_lock lock(mutex_);
  slots_.push_back(slot);
}

void BodyWatch::Start(BodySlot* slot, const char* remote_address, int remote_port,
                      int server_port) {
  std::scoped_lock lock(mutex_);
  slot->deadline = std::chrono::steady_clock::now() + timeout_;
  slot->reading = false;
  slot->timed_out = false;
  slot->remote_address = remote_address;
  slot->remote_port = remote_port;
  slot->server_port = server_port;
}

void BodyWatch::BeginRead(BodySlot* slot) {
  std::scoped_lock lock(mutex_);
  slot->reading = true;
}

bool BodyWatch::EndRead(BodySlot* slot) {
  std::scoped_lock lock(mutex_);
  slot->reading = false;
  return !slot->timed_out;
}

bool BodyWatch::TimedOut(BodySlot* slot) {
  std::scoped_lock lock(mutex_);
  return slot->timed_out;
}

void BodyWatch::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // The predicate is always false, so the wait ends only on a tick or a stop request, with the
    // lock held again for the scan.
    wake_.wait_for(lock, stop, kTick, [] { return false; });
    auto now = std::chrono::steady_clock::now();
    for (BodySlot* slot : slots_) {
      if (slot->reading && !slot->timed_out && now > slot->deadline) {
        slot->timed_out = true;
        // Shutting the reading side wakes the worker with a short read.
        int fd = FindConnectionSocket(slot->remote_address, slot->remote_port, slot->server_port);
        if (fd >= 0) shutdown(fd, SHUT_RD);
      }
    }
  }
}

}  // namespace sdx::host
