/*
 * Wraps one descriptor that is opened through the OsEnv current at Open; every later call, and its
 * OsMapping, goes through that same environment. A read first tries to copy from the shared
 * mapping, and falls back to looped preads when the range is not covered. A write first tries to
 * copy into a writable mapping over bytes already in the file; otherwise it loops pwrite and then
 * tells the mapping how far the file now reaches. Locks are open-file-description fcntl locks set
 * by SetLock, and LockRefusal sorts a refusal into kLocked or the error kErrLock.
 */
#include "platform/xbase/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/xbase/base_codes.h"

namespace sdx::xbase {

namespace {

Status ErrnoStatus(int code, const std::string& what, const std::string& path) {
  // strerror(errno) is read while the message is built, so the caller must build it before
  // anything else can change errno.
  return Status::Error(code, what + " " + path + ": " + std::strerror(errno));
}

// 0 when the lock was set, else the errno of the refusal.
int SetLock(OsEnv* env, int fd, short type, uint64_t offset, uint64_t length, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof(fl));
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  // OFD lock requests with a nonzero l_pid are refused with EINVAL.
  fl.l_pid = 0;  // required by OFD locks
  for (;;) {
    // F_OFD_SETLKW waits until the lock is granted, and a signal interrupts it with EINTR, hence
    // the loop; F_OFD_SETLK answers EAGAIN or EACCES at once when the range is held.
    if (env->Lock(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

Status LockRefusal(int error, const std::string& path) {
  // POSIX lets a conflicting lock be reported as either EAGAIN or EACCES, so both mean "held by
  // another open".
  if (error == EAGAIN || error == EACCES) {
    return Status::Error(kLocked, "a lock of " + path + " is held by another open");
  }
  return Status::Error(kErrLock, "cannot lock " + path + ": " + std::strerror(error));
}

OsFile::~OsFile() { Close(); }

// The moved-from object keeps fd -1 and an emptied mapping, so its destructor neither closes nor
// unmaps what now belongs to this one.
OsFile::OsFile(OsFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      env_(other.env_),
      path_(std::move(other.path_)),
      mapping_(std::move(other.mapping_)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    // Closes this object's own descriptor and mapping first, so they are not leaked when
    // overwritten.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    env_ = other.env_;
    path_ = std::move(other.path_);
    mapping_ = std::move(other.mapping_);
  }
  return *this;
}

Status OsFile::Open(const std::string& path, Mode mode) {
  // Opening again closes any file already open, even when the new open then fails.
  Close();
  // O_CLOEXEC keeps a child started with exec from inheriting the descriptor, which would keep
  // this open's OFD locks alive in that child.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kReadOnly:
      flags |= O_RDONLY;
      break;
    case Mode::kReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::kCreateNew:
      // O_EXCL makes the open fail with EEXIST when the path already exists.
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
    case Mode::kCreateTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  // The environment is fixed here; a later Replace does not move this file to another environment.
  env_ = OsEnv::Current();
  const int fd = env_->Open(path, flags, 0666);
  if (fd < 0) return ErrnoStatus(kErrOpen, "cannot open", path);
  fd_ = fd;
  path_ = path;
  mapping_.set_env(env_);
  // A read-only open gets read-only mappings, and CopyIn then always declines.
  mapping_.set_writable(mode != Mode::kReadOnly);
  return Status::Ok();
}

void OsFile::Close() {
  // The mapping is unmapped through env_ before the descriptor goes; calling Close on a closed
  // file only resets fd_.
  mapping_.Unmap();
  if (fd_ >= 0) env_->Close(fd_);
  fd_ = -1;
}

Status OsFile::ReadSomeAt(uint64_t offset, void* buffer, size_t size, size_t* read) const {
  // CopyOut succeeds only when the whole range lies in the file, so the full size was read.
  if (mapping_.CopyOut(fd_, offset, buffer, size)) {
    *read = size;
    return Status::Ok();
  }
  return ReadSomeFromFile(offset, buffer, size, read);
}

Status OsFile::ReadSomeFromFile(uint64_t offset, void* buffer, size_t size, size_t* read) const {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = env_->Read(fd_, out + done, size - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *read = done;
      return ErrnoStatus(kErrRead, "cannot read", path_);
    }
    // n == 0 is end of file. For example, asking for 100 bytes at offset 950 of a 1000-byte file
    // leaves *read at 50 and still answers Ok.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *read = done;
  return Status::Ok();
}

Status OsFile::ReadAtFromFile(uint64_t offset, void* buffer, size_t size) const {
  size_t read = 0;
  Status s = ReadSomeFromFile(offset, buffer, size, &read);
  if (!s.ok()) return s;
  // In the same example, ReadAtFromFile reports an unexpected end at offset 1000.
  if (read != size) {
    return Status::Error(kErrRead, "unexpected end of file in " + path_ + " at offset " +
                                       std::to_string(offset + read));
  }
  return Status::Ok();
}

Status OsFile::WriteAt(uint64_t offset, const void* buffer, size_t size) {
  // CopyIn writes only bytes the mapping knows are in the file; a write that lengthens the file
  // goes through pwrite, which allocates the blocks and reports a full disk.
  if (mapping_.CopyIn(offset, buffer, size)) return Status::Ok();
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = env_->Write(fd_, in + done, size - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that makes no progress would never end: the disk is as full as it reports.
      if (n == 0) errno = ENOSPC;
      return ErrnoStatus(kErrWrite, "cannot write", path_);
    }
    done += static_cast<size_t>(n);
  }
  // The mapping can now cover the written bytes up to its mapped length without asking the file's
  // size again.
  mapping_.Reached(offset + size);
  return Status::Ok();
}

Status OsFile::WriteOrRestore(uint64_t offset, const void* buffer, size_t size, bool* restored) {
  std::vector<uint8_t> replaced(size);
  size_t had = 0;
  // Saves the bytes about to be replaced. had is less than size when the write reaches past the
  // end; for example, 100 bytes at 950 of a 1000-byte file gives had = 50.
  Status s = ReadSomeAt(offset, replaced.data(), size, &had);
  if (s.ok()) s = WriteAt(offset, buffer, size);
  *restored = false;
  // On failure, the saved had bytes are written back and the file is cut to offset + had. In the
  // example, 50 bytes go back at 950 and the file is cut to 1000. *restored is true only when each
  // of those steps succeeded or was not needed.
  if (s.ok()) return s;
  // What lay past the old end is cut away again; what the file held is written back.
  *restored = (had == 0 || WriteAt(offset, replaced.data(), had).ok()) &&
              (had == size || Truncate(offset + had).ok());
  return s;
}

Status OsFile::Size(uint64_t* size) const {
  struct stat st;
  // The size comes from the system, never from the mapping.
  if (env_->Stat(fd_, &st) != 0) return ErrnoStatus(kErrRead, "cannot stat", path_);
  *size = static_cast<uint64_t>(st.st_size);
  return Status::Ok();
}

Status OsFile::Truncate(uint64_t size) {
  // The mapping is dropped before the file shrinks, so no copy relies on bytes that are cut away;
  // the next read maps again.
  mapping_.Unmap();
  if (env_->Truncate(fd_, size) != 0) {
    return ErrnoStatus(kErrWrite, "cannot truncate", path_);
  }
  return Status::Ok();
}

Status OsFile::Sync() {
  if (env_->Sync(fd_) != 0) return ErrnoStatus(kErrWrite, "cannot flush", path_);
  return Status::Ok();
}

Status OsFile::TryLock(uint64_t offset, uint64_t length, bool exclusive) {
  // An exclusive request is an F_WRLCK, which needs a descriptor open for writing; a read-only
  // descriptor gets EBADF, and so the error kErrLock.
  const int error = SetLock(env_, fd_, exclusive ? F_WRLCK : F_RDLCK, offset, length, false);
  return error == 0 ? Status::Ok() : LockRefusal(error, path_);
}

Status OsFile::Lock(uint64_t offset, uint64_t length, bool exclusive) {
  const int error = SetLock(env_, fd_, exclusive ? F_WRLCK : F_RDLCK, offset, length, true);
  if (error == 0) return Status::Ok();
  // After a wait, every refusal is the error kErrLock and never kLocked.
  return Status::Error(kErrLock, "cannot lock " + path_ + ": " + std::strerror(error));
}

void OsFile::Unlock(uint64_t offset, uint64_t length) {
  // A failed unlock is ignored.
  SetLock(env_, fd_, F_UNLCK, offset, length, false);
}

bool OsFile::IsLockedByOther(uint64_t offset, uint64_t length, bool exclusive) const {
  struct flock fl;
  std::memset(&fl, 0, sizeof(fl));
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  // F_OFD_GETLK rewrites fl, leaving l_type as F_UNLCK when nothing would conflict; locks held
  // through this same open never conflict, and a failed query answers false.
  if (env_->Lock(fd_, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace sdx::xbase
