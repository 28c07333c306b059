#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/current_folder.h"
#include "platform/os/private_append.h"
#include "platform/os/random_bytes.h"
#include "platform/os/thread_id.h"

namespace sdx::os {
namespace {

namespace fs = std::filesystem;

class OsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::weakly_canonical(SDX_BINARY_DIR "/test-tmp/os-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string folder_;
};

TEST_F(OsTest, CurrentFolderIsEmptyWhenLongerThanAllowed) {
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  const std::string whole = CurrentFolder();
  const std::string exact = CurrentFolder(folder_.size());
  const std::string short_by_one = CurrentFolder(folder_.size() - 1);
  fs::current_path(before);
  EXPECT_EQ(whole, folder_);
  EXPECT_EQ(exact, folder_);
  EXPECT_EQ(short_by_one, "");
}

TEST_F(OsTest, FillRandomFillsTheWholeBuffer) {
  // Past 256 bytes the kernel may answer a request in parts.
  std::vector<unsigned char> first(1 << 20), second(1 << 20);
  ASSERT_TRUE(FillRandom(first.data(), first.size()));
  ASSERT_TRUE(FillRandom(second.data(), second.size()));
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::all_of(first.end() - 64, first.end(), [](unsigned char b) { return b == 0; }));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(OsTest, AppendsToAPrivateFolderAndRefusesPlantedPaths) {
  const std::string logs = folder_ + "/logs";
  ASSERT_EQ(AppendToPrivateFile(logs, "a.txt", "one"), 0);
  ASSERT_EQ(AppendToPrivateFile(logs, "a.txt", "two"), 0);
  EXPECT_EQ(ReadFile(logs + "/a.txt"), "onetwo");
  EXPECT_EQ(fs::status(logs).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(logs + "/a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  std::ofstream(folder_ + "/plain") << "keep";
  fs::create_directories(folder_ + "/elsewhere");
  fs::create_directory_symlink(folder_ + "/elsewhere", folder_ + "/linked");
  fs::create_symlink(folder_ + "/plain", logs + "/planted.txt");
  struct Case {
    std::string folder, name;
  };
  const Case kCases[] = {
      {folder_ + "/plain", "a.txt"},
      {folder_ + "/linked", "a.txt"},
      {logs, "planted.txt"},
  };
  for (const Case& c : kCases) {
    EXPECT_NE(AppendToPrivateFile(c.folder, c.name, "lost"), 0) << c.folder << "/" << c.name;
  }
  EXPECT_EQ(ReadFile(folder_ + "/plain"), "keep");
  EXPECT_FALSE(fs::exists(folder_ + "/elsewhere/a.txt"));

  // Only root can hand the folder to another account.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(logs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(AppendToPrivateFile(logs, "a.txt", "lost"), EPERM);
    EXPECT_EQ(ReadFile(logs + "/a.txt"), "onetwo");
  }
}

// A write the file system cuts short is reported as a full disk, not as success.
TEST_F(OsTest, AShortAppendIsAFullDisk) {
  const std::string logs = folder_ + "/logs";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    _exit(AppendToPrivateFile(logs, "a.txt", "too long") == ENOSPC ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ThreadIdTest, DiffersBetweenThreadsAndNamesTheMainThreadByItsProcess) {
  EXPECT_EQ(CurrentThreadId(), static_cast<unsigned long>(getpid()));
  unsigned long other = 0;
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_NE(other, CurrentThreadId());
}

}  // namespace
}  // namespace sdx::os
