// Helpers of the engine's tests: a temporary folder removed with its contents, and whole-file
// reads. The fixtures' helpers are in test_fixtures.h. Header-only, so that it stays out of the
// engine's library.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/xbase/engine_calls.h"
#include "platform/xbase/test_fixtures.h"

namespace sdx::xbase::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/xbase-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Appends a row to a table of the index tests' ID, NAME and TIME fields; the first failing
// call's answer.
inline int AppendIdNameTime(DATA4* data, double id, const char* name, long time) {
  int rc = d4appendStart(data, 0);
  if (rc == 0) rc = d4blank(data);
  if (rc == 0) rc = f4assignDouble(d4field(data, "ID"), id);
  if (rc == 0) rc = f4assign(d4field(data, "NAME"), name);
  if (rc == 0) rc = f4assignLong(d4field(data, "TIME"), time);
  return rc == 0 ? d4append(data) : rc;
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Another process holding an exclusive byte-range lock (an open-file-description lock, as the
// engine takes them) on one byte of a file until this object is destroyed: a row, header or
// memo lock held by the paging server.
class ProcessHoldingLock {
 public:
  ProcessHoldingLock(const std::string& path, uint64_t offset) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(offset);
      fl.l_len = 1;
      const char answer = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      char byte;
      while (::read(release_[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char answer = 'n';
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~ProcessHoldingLock() { Release(); }
  ProcessHoldingLock(const ProcessHoldingLock&) = delete;
  ProcessHoldingLock& operator=(const ProcessHoldingLock&) = delete;

  // True once the other process holds the lock.
  bool held() const { return held_; }
  // Ends the other process, which drops its lock.
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_[1]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

}  // namespace sdx::xbase::testing
