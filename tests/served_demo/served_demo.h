// A demo data folder made by sendrix-sim and one sdxhost serving the real extension on it over
// loopback, for the end-to-end page tests: start it once per suite, sign on, send requests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/http_test_client.h"

namespace sdx::testing {

// Runs `argv` to its end with stdout and stderr going to `output`; its exit code.
int RunToEnd(const std::vector<std::string>& argv, const std::filesystem::path& output);

class ServedDemo {
 public:
  // The demo's first operator and her password.
  static constexpr const char* kAnna = "Anna Berg";
  static constexpr const char* kAnnaPassword = "demo";

  // A scratch folder named after `name` in the build tree, with the data folder "data" made by
  // `sendrix-sim init` with `init_options` (e.g. {"--events", "20"}); the settings point the
  // templates at the repository's site and SdxRemoteLocation at the build tree.
  bool MakeData(const std::string& name, const std::vector<std::string>& init_options);
  // Serves the data folder of `first` (which must stay until this stops) instead of a folder of
  // its own, for a second host process beside the first; Stop leaves the folder.
  void ShareDataOf(const ServedDemo& first);
  // Starts sdxhost on a free loopback port with `extra_env` ("NAME=value") added, in the scratch
  // folder (where settings that fall back to the current folder then point).
  bool Start(const std::vector<std::string>& extra_env = {});
  // Runs the host through `launcher` (its words go before the host's own), e.g. a tool that
  // gives it namespaces of its own; empty runs it directly.
  void set_launcher(std::vector<std::string> launcher) { launcher_ = std::move(launcher); }
  // Sends the host's error output to `path` instead of this process's.
  void set_error_output(std::filesystem::path path) { error_output_ = std::move(path); }
  pid_t host_pid() const { return host_pid_; }
  // Stops the host (SIGTERM, waits) and removes the scratch folder it made.
  void Stop();
  // Ends the host at once (SIGKILL, waits), as a crash would; the folder stays until Stop.
  void Kill();
  ~ServedDemo() { Stop(); }

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path data() const { return folder_ / "data"; }
  std::string database() const { return (data() / "database").string(); }
  std::string ini() const { return (data() / "evhub.ini").string(); }
  int port() const { return port_; }

  host::HttpResponse Get(const std::string& target) const;
  host::HttpResponse Post(const std::string& target, const std::string& body) const;

  // The id of the profile option named `escaped_name` on the sign-on page; "" when absent.
  std::string ProfileId(const std::string& escaped_name) const;
  // Signs on through the menu command as the sign-on form does; the session id, or "".
  std::string SignOn(const std::string& name = kAnna,
                     const std::string& password = kAnnaPassword) const;

 private:
  std::filesystem::path folder_;
  bool owns_folder_ = true;
  pid_t host_pid_ = -1;
  int port_ = 0;
  std::vector<std::string> launcher_;
  std::filesystem::path error_output_;
};

}  // namespace sdx::testing
