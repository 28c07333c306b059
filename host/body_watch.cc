#include "host/body_watch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace sdx::host {
namespace {

constexpr std::chrono::milliseconds kTick{100};

bool PortOf(const sockaddr_storage& address, int* port, std::string* text) {
  char buffer[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    *port = ntohs(v4.sin_port);
    inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof(buffer));
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    *port = ntohs(v6.sin6_port);
    inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof(buffer));
  } else {
    return false;
  }
  if (text != nullptr) *text = buffer;
  return true;
}

// Finds the slot's connection among the process's descriptors and shuts its reading side.
void ShutdownReading(const BodySlot& slot) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (dirent* entry = readdir(fds)) {
    int fd = std::atoi(entry->d_name);
    if (fd <= 2) continue;
    sockaddr_storage local{};
    socklen_t size = sizeof(local);
    int port = 0;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        !PortOf(local, &port, nullptr) || port != slot.server_port) {
      continue;
    }
    sockaddr_storage peer{};
    size = sizeof(peer);
    std::string address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        !PortOf(peer, &port, &address) || port != slot.remote_port ||
        address != slot.remote_address) {
      continue;
    }
    shutdown(fd, SHUT_RD);
    break;
  }
  closedir(fds);
}

}  // namespace

BodyWatch::BodyWatch(std::chrono::milliseconds timeout)
    : timeout_(timeout), thread_([this](std::stop_token stop) { Run(stop); }) {}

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
    wake_.wait_for(lock, stop, kTick, [] { return false; });
    auto now = std::chrono::steady_clock::now();
    for (BodySlot* slot : slots_) {
      if (slot->reading && !slot->timed_out && now > slot->deadline) {
        slot->timed_out = true;
        ShutdownReading(*slot);
      }
    }
  }
}

}  // namespace sdx::host
