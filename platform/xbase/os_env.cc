/*
 * Routes every file-system call through a replaceable OsEnv. Current answers whatever environment
 * Replace last installed; when none is installed, it answers a default built once on first use,
 * whose methods call the POSIX functions directly. Open retries after EINTR, and the other calls
 * hand back the system's result and errno as they are. The two exceptions are Map, which turns
 * MAP_FAILED into null, and List, which leaves out "." and "..".
 */
#include "platform/xbase/os_env.h"

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

namespace sdx::xbase {

namespace {

OsEnv* SystemEnv() {
  // Never destroyed, since tables that other static objects close at exit may still use it;
  // built in static storage rather than on the heap, so unloading the extension leaks nothing.
  alignas(OsEnv) static unsigned char storage[sizeof(OsEnv)];
  // A function-local static is built once, even when several threads call at the same time;
  // placement new into static storage means its destructor never runs.
  static OsEnv* env = new (storage) OsEnv();
  return env;
}

std::atomic<OsEnv*> g_current{nullptr};

}  // namespace

OsEnv* OsEnv::Current() {
  // The acquire load pairs with the acq_rel exchange in Replace, so a thread that sees the
  // installed pointer also sees the object it was built into.
  OsEnv* env = g_current.load(std::memory_order_acquire);
  return env != nullptr ? env : SystemEnv();
}

OsEnv* OsEnv::Replace(OsEnv* env) {
  OsEnv* previous = g_current.exchange(env, std::memory_order_acq_rel);
  // Passing the answer back to Replace gives the same Current as before, whether or not an
  // environment had been installed.
  return previous != nullptr ? previous : SystemEnv();
}

int OsEnv::Open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    // A signal that arrives while open waits makes it fail with EINTR; the call is simply asked
    // again until it gives a real result.
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OsEnv::Close(int fd) { return ::close(fd); }

ssize_t OsEnv::Read(int fd, void* buffer, size_t size, uint64_t offset) {
  // pread leaves the descriptor's shared file offset alone, so reads at different offsets on one
  // descriptor do not disturb each other.
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

ssize_t OsEnv::Write(int fd, const void* buffer, size_t size, uint64_t offset) {
  return ::pwrite(fd, buffer, size, static_cast<off_t>(offset));
}

int OsEnv::Stat(int fd, struct stat* st) { return ::fstat(fd, st); }

int OsEnv::Truncate(int fd, uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }

// fdatasync flushes the data and the metadata needed to read it back, but not timestamps.
int OsEnv::Sync(int fd) { return ::fdatasync(fd); }

int OsEnv::Lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

void* OsEnv::Map(int fd, size_t length, bool writable) {
  void* base =
      ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  return base == MAP_FAILED ? nullptr : base;
}

void OsEnv::Unmap(void* base, size_t length) { ::munmap(base, length); }

bool OsEnv::Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> OsEnv::List(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  // readdir answers null both at the end and on an error, so an error part-way through answers the
  // names read so far.
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

int OsEnv::Unlink(const std::string& path) { return ::unlink(path.c_str()); }

int OsEnv::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace sdx::xbase
