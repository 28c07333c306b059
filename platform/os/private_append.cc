/*
 * The folder is opened without following links, and its owner is checked on that open descriptor.
 * The file is then created with openat through the same descriptor, so a path swapped after the
 * check cannot redirect the write.
 */
#include "platform/os/private_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sdx::os {

int AppendToPrivateFile(const std::string& folder, const std::string& name,
                        std::string_view bytes) {
  // The result is ignored: an existing folder is fine, and the open below reports any real
  // failure.
  mkdir(folder.c_str(), 0700);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return errno;
  struct stat status;
  if (fstat(dir, &status) != 0 || status.st_uid != geteuid()) {
    close(dir);
    return EPERM;
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) fchmod(dir, 0700);

  const int fd =
      openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int open_error = errno;
  close(dir);
  if (fd < 0) return open_error;
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  const int write_error = written < 0 ? errno : 0;
  close(fd);
  if (written == static_cast<ssize_t>(bytes.size())) return 0;
  return write_error != 0 ? write_error : ENOSPC;
}

}  // namespace sdx::os
