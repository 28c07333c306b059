#include "diagnostics/web_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/win/config_folder.h"
#include "platform/win/profile_file.h"

namespace sdx {
namespace {

// The folder value is read into a path buffer of this size on the platform we mirror.
constexpr size_t kMaxPath = 260;
// The record buffer holds 1024 bytes with its terminating zero.
constexpr size_t kMaxRecord = 1023;

// Whether the last record was lost; the host's error output hears of a change only, so that a
// full disk does not turn every page into a line there.
std::atomic<bool> failing{false};

void NoteWriteResult(const std::string& path, int error) {
  if (error != 0 && !failing.exchange(true)) {
    std::fprintf(stderr,
                 "sdxremote: cannot write the web log %s: %s; records are dropped until it can be "
                 "written again\n",
                 path.c_str(), std::strerror(error));
  } else if (error == 0 && failing.exchange(false)) {
    std::fprintf(stderr, "sdxremote: the web log %s is written again\n", path.c_str());
  }
}

}  // namespace

std::string WebLogFolder() {
  std::string folder = win::GetPrivateProfileString("evhub", "path", kDefaultLogBase,
                                                    win::ConfigFolder() + "/evhub.ini");
  if (folder.size() > kMaxPath - 1) folder.resize(kMaxPath - 1);
  std::transform(folder.begin(), folder.end(), folder.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  });
  size_t evhub = folder.find("evhub");
  if (evhub != std::string::npos) folder.resize(evhub);
  return folder + "Logs";
}

std::string FormatWebLogRecord(std::string_view asctime_text, std::string_view text) {
  std::string record;
  record.reserve(kMaxRecord);
  record += '\n';
  record.append(60, '*');
  record += "\nTime: ";
  record += asctime_text;
  record += '\n';
  record += text;
  record += '\n';
  if (record.size() > kMaxRecord) record.resize(kMaxRecord);
  return record;
}

void WriteWebLog(std::string_view text) {
  std::string folder = WebLogFolder();
  // The host often runs as root, and the folder's path is known to every local account: the
  // folder is its owner's alone, and neither it nor a log file is followed through a symlink
  // another account could have planted.
  const std::string name = "Web-" + std::to_string(static_cast<unsigned long>(gettid())) + ".txt";
  const std::string path = folder + "/" + name;
  mkdir(folder.c_str(), 0700);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    NoteWriteResult(path, errno);
    return;
  }
  struct stat status;
  if (fstat(dir, &status) != 0 || status.st_uid != geteuid()) {
    close(dir);
    NoteWriteResult(path, EPERM);
    return;
  }
  // A folder an earlier version left open to all is closed again.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) fchmod(dir, 0700);

  time_t now = time(nullptr);
  tm local{};
  char asctime_text[64] = "";
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, asctime_text) == nullptr) {
    asctime_text[0] = '\0';
  }
  std::string record = FormatWebLogRecord(asctime_text, text);

  int fd = openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dir);
  if (fd < 0) {
    NoteWriteResult(path, errno);
    return;
  }
  // One write: a record is never split, and a failed write is simply lost. A short write (a
  // disk that filled during it) counts as lost too.
  const ssize_t written = write(fd, record.data(), record.size());
  const int error = written < 0 ? errno : 0;
  close(fd);
  NoteWriteResult(path,
                  written == static_cast<ssize_t>(record.size()) ? 0 : (error ? error : ENOSPC));
}

}  // namespace sdx
