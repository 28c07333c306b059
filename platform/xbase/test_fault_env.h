// An OsEnv for tests that injects one fault into the writes of a chosen file: a short write
// followed by a full disk, a full disk, an I/O error, or the process killed at that point.
// It maps nothing, so every write of the engine passes through it. In place from construction
// to destruction; files opened while it is in place must be closed before it goes.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/xbase/os_env.h"

namespace sdx::xbase::testing {

class FaultEnv : public OsEnv {
 public:
  enum class Fault { kShortWrite, kNoSpace, kIo, kKill };

  FaultEnv() : previous_(OsEnv::Replace(this)) {}
  ~FaultEnv() override { OsEnv::Replace(previous_); }

  // The `nth` write (from 1) to a file whose name ends with `suffix` meets `fault`. A passing
  // fault leaves later writes alone; a lasting one fails them all, as a disk that stays full.
  void Arm(const std::string& suffix, int nth, Fault fault, bool lasting = false) {
    suffix_ = suffix;
    nth_ = nth;
    fault_ = fault;
    lasting_ = lasting;
    seen_ = 0;
    fired_ = false;
  }
  // Counts the writes to files ending with `suffix` and injects nothing.
  void Count(const std::string& suffix) { Arm(suffix, 0, Fault::kIo); }
  void Disarm() { Arm("", 0, Fault::kIo); }
  int seen() const { return seen_; }
  bool fired() const { return fired_; }

  int Open(const std::string& path, int flags, mode_t mode) override {
    const int fd = OsEnv::Open(path, flags, mode);
    if (fd >= 0) names_[fd] = path;
    return fd;
  }
  int Close(int fd) override {
    names_.erase(fd);
    return OsEnv::Close(fd);
  }
  void* Map(int, size_t, bool) override {
    errno = ENODEV;
    return nullptr;
  }
  ssize_t Write(int fd, const void* buffer, size_t size, uint64_t offset) override {
    if (fired_ && lasting_ && Matches(fd)) return Fail(ENOSPC);
    if (fd == fail_next_) {
      fail_next_ = -1;
      return Fail(ENOSPC);
    }
    if (suffix_.empty() || !Matches(fd) || ++seen_ != nth_) {
      return OsEnv::Write(fd, buffer, size, offset);
    }
    fired_ = true;
    switch (fault_) {
      case Fault::kShortWrite:
        if (size < 2) return Fail(ENOSPC);
        fail_next_ = fd;
        return OsEnv::Write(fd, buffer, size / 2, offset);
      case Fault::kNoSpace:
        return Fail(ENOSPC);
      case Fault::kIo:
        return Fail(EIO);
      case Fault::kKill:
        ::kill(::getpid(), SIGKILL);
        return Fail(EIO);
    }
    return Fail(EIO);
  }

 private:
  bool Matches(int fd) const {
    const auto it = names_.find(fd);
    return it != names_.end() && it->second.size() >= suffix_.size() &&
           it->second.compare(it->second.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
  }
  static ssize_t Fail(int error) {
    errno = error;
    return -1;
  }

  OsEnv* previous_;
  std::map<int, std::string> names_;
  std::string suffix_;
  int nth_ = 0;
  Fault fault_ = Fault::kIo;
  bool lasting_ = false;
  int seen_ = 0;
  bool fired_ = false;
  int fail_next_ = -1;
};

}  // namespace sdx::xbase::testing
