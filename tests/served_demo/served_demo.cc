/*
 * Provides the helpers that run the end-to-end page tests against a live host. RunToEnd forks a
 * tool, captures its output in a file and waits for it to finish. MakeData builds a per-process
 * scratch folder and fills it through the simulator's init command. Start forks the host with
 * settings in its environment and reads the port it reports on stdout. Get, Post, ProfileId and
 * SignOn then talk HTTP to that port. Stop or Kill ends the child, and only Stop removes the
 * folder, and only when this object made it.
 */
#include "tests/served_demo/served_demo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "platform/win/profile_file.h"
#include "sessions/sha1_digest.h"

namespace sdx::testing {

namespace fs = std::filesystem;

// The child sends stdout and stderr to `output` when the file opens, and otherwise keeps the
// parent's. Exit code 127 marks an exec that did not start. A run ended by a signal returns -1.
int RunToEnd(const std::vector<std::string>& argv, const fs::path& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::fopen(output.c_str(), "w");
    if (out != nullptr) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ServedDemo::MakeData(const std::string& name, const std::vector<std::string>& init_options) {
  owns_folder_ = true;
  // The process id in the folder name keeps test binaries running at the same time apart.
  // remove_all clears anything left over from an earlier run that had the same pid.
  folder_ =
      fs::path(SDX_BINARY_DIR) / "tests" / "test-tmp" / (name + "-" + std::to_string(getpid()));
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  std::vector<std::string> argv = {SDX_SENDRIX_SIM, "init", data().string(), "--templates",
                                   std::string(SDX_SOURCE_DIR) + "/site"};
  argv.insert(argv.end(), init_options.begin(), init_options.end());
  if (RunToEnd(argv, folder_ / "init.txt") != 0) return false;
  // Runs after init, so this value replaces whatever init wrote for SdxRemoteLocation.
  return win::WritePrivateProfileString("Sdx24", "SdxRemoteLocation", SDX_BINARY_DIR, ini());
}

void ServedDemo::ShareDataOf(const ServedDemo& first) {
  folder_ = first.folder_;
  owns_folder_ = false;
}

// The pipe carries only the host's stdout. The parent keeps the read end until the first line
// arrives.
bool ServedDemo::Start(const std::vector<std::string>& extra_env) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  std::vector<std::string> env = {"SDX_EVHUB_INI=" + ini(), "SDX_CONFIG_DIR=" + folder_.string()};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  const std::string site = std::string(SDX_SOURCE_DIR) + "/site";
  std::vector<std::string> argv = launcher_;
  argv.insert(argv.end(),
              {SDX_HOST, "--listen", "127.0.0.1:0", "--root", site, "--extension", SDX_EXTENSION});
  std::vector<char*> args;
  // The args point into `argv`'s buffers, which stay alive until execv because both are in this
  // scope.
  for (std::string& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  host_pid_ = fork();
  if (host_pid_ == 0) {
    dup2(pipe_fds[1], 1);
    if (!error_output_.empty()) {
      const int error_fd = open(error_output_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (error_fd >= 0) dup2(error_fd, 2);
    }
    for (const std::string& variable : env) putenv(const_cast<char*>(variable.c_str()));
    // Relative settings resolve against the scratch folder, and exit code 126 tells a failed chdir
    // apart from a failed exec (127).
    if (chdir(folder_.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  // Closing the parent's write end lets read return 0 once the child exits or closes stdout, so a
  // failed start cannot block the loop.
  close(pipe_fds[1]);
  // The host says where it serves once it is ready; a failed start ends the pipe.
  std::string line;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipe_fds[0]);
  std::smatch match;
  if (!std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) return false;
  port_ = std::stoi(match[1]);
  return true;
}

void ServedDemo::Kill() {
  if (host_pid_ > 0) {
    kill(host_pid_, SIGKILL);
    waitpid(host_pid_, nullptr, 0);
    host_pid_ = -1;
  }
}

void ServedDemo::Stop() {
  if (host_pid_ > 0) {
    kill(host_pid_, SIGTERM);
    waitpid(host_pid_, nullptr, 0);
    host_pid_ = -1;
  }
  // A demo that called ShareDataOf leaves the folder to its owner.
  if (!folder_.empty() && owns_folder_) fs::remove_all(folder_);
  folder_.clear();
}

host::HttpResponse ServedDemo::Get(const std::string& target) const {
  return host::Get(port_, target);
}

host::HttpResponse ServedDemo::Post(const std::string& target, const std::string& body) const {
  host::HttpTestConnection connection(port_);
  // The body is sent unchanged, so callers must pass it already form-encoded. Content-Length is
  // its byte count.
  connection.Send("POST " + target +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
  host::HttpResponse response;
  connection.ReadResponse(&response);
  return response;
}

std::string ServedDemo::ProfileId(const std::string& escaped_name) const {
  const std::string page = Get("/SdxRemote.dll").body;
  // For `<option value="7">Anna Berg</option>`, `end` lands on the `">` after 7. rfind finds the
  // quote before 7, and substr returns "7".
  const size_t end = page.find("\">" + escaped_name + "</option>");
  if (end == std::string::npos) return "";
  const size_t start = page.rfind('"', end - 1);
  return page.substr(start + 1, end - start - 1);
}

std::string ServedDemo::SignOn(const std::string& name, const std::string& password) const {
  const std::string menu =
      Post("/SdxRemote.dll?AlertweaveMenu",
           "SId=0&ProfileId=" + ProfileId(name) + "&password=" + PasswordDigestText(password))
          .body;
  std::smatch match;
  // The session id is taken from the first EventFilter link in the menu. A page without one yields
  // "".
  return std::regex_search(menu, match, std::regex(R"(EventFilter&SId=(\d+)')")) ? match[1].str()
                                                                                 : "";
}

}  // namespace sdx::testing
