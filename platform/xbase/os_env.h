// The engine's one way to the operating system's files: every open, read, write, lock, map,
// rename and removal the engine makes goes through the current OsEnv. The system's own calls
// are the default; a test puts an environment of its own in their place to make a chosen write
// come up short, find the disk full or fail, or to stop the process at that point, and so see
// what each fault leaves behind. The calls keep the shape of the system calls they stand for:
// -1 (or null) with errno set on failure.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdx::xbase {

class OsEnv {
 public:
  OsEnv() = default;
  virtual ~OsEnv() = default;
  OsEnv(const OsEnv&) = delete;
  OsEnv& operator=(const OsEnv&) = delete;

  // The environment files opened from now on use.
  static OsEnv* Current();
  // Puts `env` (owned by the caller, outliving every file opened under it) in the place of the
  // current environment and answers the one it replaced; null restores the system's own.
  static OsEnv* Replace(OsEnv* env);

  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual int Close(int fd);
  virtual ssize_t Read(int fd, void* buffer, size_t size, uint64_t offset);
  virtual ssize_t Write(int fd, const void* buffer, size_t size, uint64_t offset);
  virtual int Stat(int fd, struct stat* st);
  virtual int Truncate(int fd, uint64_t size);
  virtual int Sync(int fd);
  // fcntl with one of the open-file-description lock commands.
  virtual int Lock(int fd, int command, struct flock* lock);
  // A shared mapping of the file's first `length` bytes; null when it cannot be made, and the
  // file is then read and written with Read and Write alone.
  virtual void* Map(int fd, size_t length, bool writable);
  virtual void Unmap(void* base, size_t length);

  virtual bool Exists(const std::string& path);
  // The names in `folder`; empty when it cannot be read.
  virtual std::vector<std::string> List(const std::string& folder);
  virtual int Unlink(const std::string& path);
  virtual int Rename(const std::string& from, const std::string& to);
};

}  // namespace sdx::xbase
