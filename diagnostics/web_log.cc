#include "diagnostics/web_log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/os/private_append.h"
#include "platform/os/thread_id.h"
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
  const std::string folder = WebLogFolder();
  const std::string name = "Web-" + std::to_string(os::CurrentThreadId()) + ".txt";
  time_t now = time(nullptr);
  tm local{};
  char asctime_text[64] = "";
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, asctime_text) == nullptr) {
    asctime_text[0] = '\0';
  }
  // One write: a record is never split, and a failed write is simply lost. The folder is its
  // owner's alone, since the host often runs as root.
  NoteWriteResult(folder + "/" + name,
                  os::AppendToPrivateFile(folder, name, FormatWebLogRecord(asctime_text, text)));
}

}  // namespace sdx
