// An open file of the engine: owns one descriptor (one open file description), positional
// reads (copies from a shared mapping of the file where they can be) and writes that retry
// short transfers, and byte-range locks taken as open-file-
// description locks, so that a lock belongs to this open and is never dropped because some
// other descriptor of the same file was closed, and vanishes with a process that dies. Every
// call reaches the system through the OsEnv that was current when the file was opened.
#pragma once

#include <cstdint>
#include <string>

#include "platform/xbase/base_status.h"
#include "platform/xbase/os_env.h"
#include "platform/xbase/os_mapping.h"

namespace sdx::xbase {

// How a refused lock request is answered, by the errno of the refusal: EAGAIN and EACCES mean
// that another open holds the range (kLocked), anything else is the error kErrLock.
Status LockRefusal(int error, const std::string& path);

class OsFile {
 public:
  enum class Mode { kReadOnly, kReadWrite, kCreateNew, kCreateTruncate };

  OsFile() = default;
  ~OsFile();
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  Status Open(const std::string& path, Mode mode);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Reads exactly `size` bytes at `offset`; a read past the end is an error, not a short read.
  Status ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (mapping_.CopyOut(fd_, offset, buffer, size)) return Status::Ok();
    return ReadAtFromFile(offset, buffer, size);
  }
  // Reads up to `size` bytes; `*read` is what the file held.
  Status ReadSomeAt(uint64_t offset, void* buffer, size_t size, size_t* read) const;
  // A hint that [offset, offset + size) will be read soon.
  void Prefetch(uint64_t offset, size_t size) const { mapping_.Prefetch(offset, size); }
  Status WriteAt(uint64_t offset, const void* buffer, size_t size);
  // Writes like WriteAt; when the write fails part-way, puts back the bytes it replaced and the
  // file's length; `*restored` says whether a failed write left the file as it was. For the
  // small writes of a change (a record, a page, a header), whose failure must be undone.
  Status WriteOrRestore(uint64_t offset, const void* buffer, size_t size, bool* restored);
  Status Size(uint64_t* size) const;
  Status Truncate(uint64_t size);
  Status Sync();

  // Byte-range locks. TryLock never waits: Ok when granted; kLocked (not an error, the one
  // answer worth asking again) when another open holds the range; any other refusal (a
  // descriptor opened read-only asked for an exclusive lock, the kernel out of locks) is the
  // error kErrLock, which asking again would not change.
  Status TryLock(uint64_t offset, uint64_t length, bool exclusive);
  // Waits for the lock (used for the index's short reader/writer locks only).
  Status Lock(uint64_t offset, uint64_t length, bool exclusive);
  void Unlock(uint64_t offset, uint64_t length);
  // True when another open file description holds a conflicting lock on the range.
  bool IsLockedByOther(uint64_t offset, uint64_t length, bool exclusive) const;

 private:
  // The reads for a range the mapping cannot give, through the system's read calls.
  Status ReadAtFromFile(uint64_t offset, void* buffer, size_t size) const;
  Status ReadSomeFromFile(uint64_t offset, void* buffer, size_t size, size_t* read) const;

  int fd_ = -1;
  OsEnv* env_ = nullptr;
  std::string path_;
  mutable OsMapping mapping_;
};

}  // namespace sdx::xbase
