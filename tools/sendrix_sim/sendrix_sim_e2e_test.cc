// The sendrix-sim program as a person runs it: `run` stopped with Ctrl-C in the middle of its
// work leaves tables that `xbase check` finds whole, and a timed `pause` announces, holds and
// ends the pause, also when Ctrl-C cuts it short, on the events named with the suffix the
// extension uses.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/win/named_event.h"
#include "platform/win/shared_object.h"
#include "platform/win/temp_folder_test_util.h"
#include "tools/sendrix_sim/demo_folder.h"

namespace sdx::sim {
namespace {

// Polls until `condition` holds; false when a generous patience runs out first.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Starts a program with `variable` ("NAME=value", or empty) added to the environment and its
// standard output in `output`.
pid_t Start(const std::vector<std::string>& argv, const std::string& output,
            const std::string& variable = "") {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) dup2(fd, 1);
  if (!variable.empty()) putenv(const_cast<char*>(variable.c_str()));
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// The exit code of a child that ends within the patience; nothing when it runs on or dies of a
// signal.
std::optional<int> ExitCode(pid_t pid) {
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::string Read(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

off_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

class SendrixSimProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DemoOptions options;
    options.events = 40;
    options.templates = "/site";
    DemoSignOn sign_on;
    std::string error;
    ASSERT_TRUE(MakeDemoFolder(dir_, options, &sign_on, &error)) << error;
  }

  int XbaseCheck(const std::string& table) {
    const std::optional<int> code =
        ExitCode(Start({XBASE_TOOL, "check", dir_ + "/database/" + table}, output_));
    EXPECT_TRUE(code.has_value()) << table;
    if (code != 0) ADD_FAILURE() << table << ": " << Read(output_);
    return code.value_or(-1);
  }

  sdx::testing::TempFolder folder_{"sendrix-sim-program"};
  std::string dir_ = folder_.path() + "/demo";
  std::string output_ = folder_.path() + "/output.txt";
};

TEST_F(SendrixSimProgramTest, CtrlCStopsRunWithTheTablesWhole) {
  const std::string log = dir_ + "/database/LogAlarm.dbf";
  const std::string replies = dir_ + "/database/LogResponse.dbf";
  // Stopped at a different point of its work each round, and started again on what it left.
  for (int round = 0; round < 3; ++round) {
    const off_t log_size = FileSize(log);
    const off_t replies_size = FileSize(replies);
    const pid_t simulator = Start(
        {SENDRIX_SIM, "run", dir_, "--rate", "5000", "--seed", std::to_string(round + 1)}, output_);
    ASSERT_TRUE(WaitFor([&] {
      return FileSize(log) > log_size + 4000 * (round + 1) && FileSize(replies) > replies_size;
    })) << "the simulator wrote too little";
    ASSERT_EQ(kill(simulator, SIGINT), 0);
    EXPECT_EQ(ExitCode(simulator), 0);
    EXPECT_EQ(XbaseCheck("LogAlarm.dbf"), 0) << "round " << round;
    EXPECT_EQ(XbaseCheck("LogResponse.dbf"), 0) << "round " << round;
  }
}

class TimedPauseTest : public SendrixSimProgramTest {
 protected:
  void TearDown() override {
    for (const std::string& name : {PauseEvent(), OccurredEvent()}) win::SharedObject::Remove(name);
  }

  std::string PauseEvent() const { return "Global\\CorvanSoftware_SdxPauseEvent" + suffix_; }
  std::string OccurredEvent() const {
    return "Global\\CorvanSoftware_SdxPauseHasOccuredEvent" + suffix_;
  }
  // Whether the event of that name exists and is set.
  static std::optional<bool> IsSet(const std::string& name) {
    win::NamedEvent event;
    if (event.Open(name) != 0) return std::nullopt;
    return event.IsSet();
  }
  pid_t StartPause(const std::string& seconds) {
    return Start({SENDRIX_SIM, "pause", dir_, "--for", seconds}, output_,
                 "SDX_OBJECT_NAME_SUFFIX=" + suffix_);
  }

  std::string suffix_ = "_sim_pause_test_" + std::to_string(getpid());
};

TEST_F(TimedPauseTest, AnnouncesHoldsAndEnds) {
  EXPECT_EQ(ExitCode(StartPause("1")), 0);
  EXPECT_EQ(Read(output_), "Pause announced for 1 s (Ctrl-C ends it sooner)\nPause ended\n");
  EXPECT_EQ(IsSet(PauseEvent()), true) << "the pause is over";
  // Until the extension has reopened its tables, the pause counts as not yet handled.
  EXPECT_EQ(IsSet(OccurredEvent()), false);
}

TEST_F(TimedPauseTest, CtrlCEndsThePauseItHolds) {
  const pid_t pause = StartPause("3600");
  ASSERT_TRUE(WaitFor([&] { return Read(output_).find("announced") != std::string::npos; }));
  EXPECT_EQ(IsSet(PauseEvent()), false) << "announced: the tables are being rebuilt";
  EXPECT_EQ(IsSet(OccurredEvent()), false);
  ASSERT_EQ(kill(pause, SIGINT), 0);
  EXPECT_EQ(ExitCode(pause), 0);
  EXPECT_EQ(IsSet(PauseEvent()), true) << "no pause is left pending";
  EXPECT_NE(Read(output_).find("Pause ended\n"), std::string::npos);
}

TEST_F(TimedPauseTest, RefusesAHoldThatIsNoNumber) {
  for (const char* seconds : {"-1", "soon", ""}) {
    EXPECT_EQ(ExitCode(StartPause(seconds)), 2) << seconds;
  }
  EXPECT_EQ(IsSet(PauseEvent()), std::nullopt) << "nothing was announced";
}

}  // namespace
}  // namespace sdx::sim
