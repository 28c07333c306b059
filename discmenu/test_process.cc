/*
 * Runs and watches child processes for the end-to-end test. Spawn builds the child's argument and
 * environment arrays before fork, so the child only changes folder, redirects output and calls
 * execvpe. WaitFor polls a condition every 20 ms for up to 30 seconds. WaitExit and StillRuns
 * build on waitpid with WNOHANG, and ChildCount reads /proc.
 */
#include "discmenu/test_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace sdx::discmenu {
namespace {

std::string VariableName(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool changed = false;
    for (const std::string& change : options.environment) {
      // Variables are matched by the name before '=', so "NAME=" drops an inherited NAME as well.
      changed = changed || VariableName(change) == VariableName(text);
    }
    if (!changed) env_text.push_back(text);
  }
  for (const std::string& change : options.environment) {
    if (change.back() != '=') env_text.push_back(change);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);

  const pid_t pid = fork();
  // The parent gets the child's pid, or -1 when fork fails.
  if (pid != 0) return pid;
  // 126 tells a bad folder apart from 127, a program that could not be executed.
  if (chdir(options.folder.c_str()) != 0) _exit(126);
  for (auto [file, target] : {std::pair{&options.output_file, 1}, {&options.error_file, 2}}) {
    if (file->empty()) continue;
    const int fd = open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, target);
  }
  // Clearing the flags drops close-on-exec, so this descriptor stays open in the program.
  if (options.keep_fd >= 0) fcntl(options.keep_fd, F_SETFD, 0);
  execvpe(args[0], args.data(), env.data());
  _exit(127);
}

std::optional<int> WaitExit(pid_t pid) {
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return std::nullopt;
  return status;
}

bool ExitedWith(const std::optional<int>& status, int code) {
  return status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

bool StillRuns(pid_t pid) {
  int status = 0;
  // Once the child has ended this call reaps it, so a later wait on the same pid finds nothing.
  return waitpid(pid, &status, WNOHANG) == 0;
}

int ChildCount(pid_t parent) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes have no stat file and are skipped.
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may hold spaces; the fields after it do not.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) continue;
    // "close + 2" steps over the ")" and the space after it, leaving the state letter and then the
    // parent pid.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) ++count;
  }
  return count;
}

}  // namespace sdx::discmenu
