/*
 * Checks the os helpers against real files, folders, signals and child processes, all under a
 * fresh folder for each process in the build tree, which the fixture makes and then removes. The
 * tests that change SIGCHLD handling or the signal mask put them back, so that later tests in the
 * same process still see the defaults.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/current_folder.h"
#include "platform/os/detached_start.h"
#include "platform/os/ended_children.h"
#include "platform/os/executable_file.h"
#include "platform/os/private_append.h"
#include "platform/os/random_bytes.h"
#include "platform/os/regular_file_copy.h"
#include "platform/os/thread_id.h"

namespace sdx::os {
namespace {

namespace fs = std::filesystem;

class OsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // weakly_canonical resolves links in the build path so that folder_ matches what getcwd
    // reports. The process id keeps parallel runs apart, and remove_all clears whatever an earlier
    // run with the same id left behind.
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
  // A path of n bytes needs n+1 bytes for getcwd, so a limit of exactly n still fits. With n-1,
  // getcwd fails with ERANGE and the result is empty.
  const std::string exact = CurrentFolder(folder_.size());
  const std::string short_by_one = CurrentFolder(folder_.size() - 1);
  // The old folder is restored before the checks, so the process is not left inside a folder that
  // TearDown deletes.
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
  // The vectors start zeroed, so a zero tail would show that the last part of the request was
  // never filled.
  EXPECT_FALSE(std::all_of(first.end() - 64, first.end(), [](unsigned char b) { return b == 0; }));
}

// A file that cannot be opened reads as empty text.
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

  // These are three planted shapes: a plain file where the folder should be, a folder reached
  // through a symlink, and a symlinked file inside the real folder.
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
  // Besides the refusals, nothing may have reached the link targets.
  EXPECT_EQ(ReadFile(folder_ + "/plain"), "keep");
  EXPECT_FALSE(fs::exists(folder_ + "/elsewhere/a.txt"));

  // Only root can hand the folder to another account.
  if (geteuid() == 0) {
    // Ownership passes to another account, and the append must then refuse and leave the file as
    // it was.
    ASSERT_EQ(chown(logs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(AppendToPrivateFile(logs, "a.txt", "lost"), EPERM);
    EXPECT_EQ(ReadFile(logs + "/a.txt"), "onetwo");
  }
}

TEST_F(OsTest, CopiesOnlyRegularFilesIntoFoldersThatExist) {
  std::ofstream(folder_ + "/list") << "new";
  fs::create_symlink(folder_ + "/list", folder_ + "/to-list");
  fs::create_directory(folder_ + "/folder");
  fs::create_directory(folder_ + "/into");
  struct Case {
    std::string from, to;
    bool copied;
  };
  const Case kCases[] = {
      {"list", "into/copy", true},          {"to-list", "into/copy-of-link", true},
      {"list", "into/old", true},  // over an older copy
      {"folder", "into/not-copied", false}, {"missing", "into/not-copied", false},
      {"list", "not-made/copy", false},
  };
  for (const Case& c : kCases) {
    // "into/old" is rewritten before every case with longer text. Reading exactly "new" afterwards
    // proves that the copy replaced the old bytes instead of overwriting only its start.
    std::ofstream(folder_ + "/into/old") << "older and longer";
    EXPECT_EQ(CopyRegularFile(folder_ + "/" + c.from, folder_ + "/" + c.to), c.copied) << c.from;
    if (c.copied) {
      EXPECT_EQ(ReadFile(folder_ + "/" + c.to), "new") << c.from;
    }
  }
  EXPECT_FALSE(fs::exists(folder_ + "/into/not-copied"));
  EXPECT_FALSE(fs::exists(folder_ + "/not-made"));
  // Copying through a symlink yields a regular file, not a second link.
  EXPECT_FALSE(fs::is_symlink(folder_ + "/into/copy-of-link"));
}

// A write the file system cuts short is reported as a full disk, not as success.
TEST_F(OsTest, AShortAppendIsAFullDisk) {
  const std::string logs = folder_ + "/logs";
  // The file-size limit and the ignored SIGXFSZ apply only in the child. The child exits with 0
  // for ENOSPC, 1 for any other result, and 2 when the limit could not be set.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Left at its default, SIGXFSZ would kill the child. Ignored, the 8-byte write stops after 4
    // bytes and returns that short count.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    _exit(AppendToPrivateFile(logs, "a.txt", "too long") == ENOSPC ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(OsTest, OnlyRegularFilesThatMayRunAreExecutable) {
  std::ofstream(folder_ + "/program") << "#!/bin/sh\n";
  fs::permissions(folder_ + "/program", fs::perms::owner_all);
  std::ofstream(folder_ + "/text") << "not a program\n";
  fs::permissions(folder_ + "/text", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(folder_ + "/folder");
  fs::permissions(folder_ + "/folder", fs::perms::owner_all);
  fs::create_symlink(folder_ + "/program", folder_ + "/to-program");
  fs::create_symlink(folder_ + "/text", folder_ + "/to-text");
  // stat fails on a dangling link, so it counts as missing.
  fs::create_symlink(folder_ + "/gone", folder_ + "/dangling");
  struct Case {
    std::string name;
    bool executable;
  };
  const Case kCases[] = {
      {"program", true},    {"text", false},    {"folder", false},   {"missing", false},
      {"to-program", true}, {"to-text", false}, {"dangling", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsExecutableFile(folder_ + "/" + c.name), c.executable) << c.name;
  }
  // An empty path fails stat.
  EXPECT_FALSE(IsExecutableFile(""));
}

// Puts SIGCHLD's handling back as it was, so that the other tests can wait for their children.
class ChildSignalRestorer {
 public:
  // The action is saved at construction and put back on destruction, even when an ASSERT leaves
  // the test early.
  ChildSignalRestorer() { sigaction(SIGCHLD, nullptr, &before_); }
  ~ChildSignalRestorer() { sigaction(SIGCHLD, &before_, nullptr); }

 private:
  struct sigaction before_;
};

TEST(EndedChildrenTest, AreReapedWithoutAWait) {
  ChildSignalRestorer restorer;
  LetEndedChildrenGo();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // With ended children let go, a wait blocks until the child ends and then finds none.
  errno = 0;
  EXPECT_EQ(waitpid(child, nullptr, 0), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The text of `path` once it holds `last`; empty when it never does (the started program
// failed), with a bound only so that such a failure ends the test.
std::string ReadOnceItHolds(const std::string& path, const std::string& last) {
  // The deadline exists only so that a program that never writes the file fails the test instead
  // of hanging it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    const std::string text = ReadFile(path);
    if (text.find(last) != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// A signal set of the kernel's process status ("SigIgn:\t0000000000011000").
unsigned long long SignalSet(const std::string& status, const std::string& field) {
  // The leading newline makes the match start at the beginning of a line, not inside another
  // field. A missing field returns all bits set, which fails both checks.
  const size_t at = status.find("\n" + field + ":\t");
  if (at == std::string::npos) return ~0ULL;
  // Adding 3 skips the newline, the colon and the tab; the next 16 characters are read as hex.
  return std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
}

TEST_F(OsTest, StartDetachedRunsTheProgramWithItsArgumentsAndPlainSignals) {
  // The starter ignores SIGCHLD and blocks SIGUSR1; the program must inherit neither. cp
  // changes neither, so the copies of its own status show what it was started with, and the
  // copy of its command line shows every argument as given.
  ChildSignalRestorer restorer;
  LetEndedChildrenGo();
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // The mask is set on the calling thread, which posix_spawn would hand on unless the spawn
  // attributes reset it. It is put back right after the start.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
  // The space shows that arguments reach the program unsplit. The trailing slash makes cp copy
  // both files into the folder under their own base names.
  const std::string seen = folder_ + "/seen with space/";
  fs::create_directory(seen);
  // "copier" stands as the first argument, the name the program runs under, not the path it was
  // started from.
  const std::vector<std::string> arguments = {"copier", "/proc/self/cmdline", "/proc/self/status",
                                              seen};
  const int started = StartDetached("/bin/cp", arguments);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_EQ(started, 0);

  // Waiting for this field avoids reading a status copy that is still being written.
  const std::string status = ReadOnceItHolds(seen + "status", "nonvoluntary_ctxt_switches");
  ASSERT_NE(status, "");
  // Signal n occupies bit n-1 of the kernel's signal sets.
  const unsigned long long child_signal = 1ULL << (SIGCHLD - 1);
  EXPECT_EQ(SignalSet(status, "SigIgn") & child_signal, 0U) << status;
  EXPECT_EQ(SignalSet(status, "SigBlk"), 0U) << status;
  std::string command_line;
  // The kernel's command line text ends each argument with a NUL byte.
  for (const std::string& argument : arguments) command_line += argument + '\0';
  EXPECT_EQ(ReadFile(seen + "cmdline"), command_line);
}

TEST_F(OsTest, StartDetachedReportsAProgramThatCannotRun) {
  std::ofstream(folder_ + "/text") << "not a program\n";
  fs::permissions(folder_ + "/text", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string program;
    int error;
  };
  const Case kCases[] = {
      {folder_ + "/missing", ENOENT},
      {folder_ + "/text", EACCES},
      {folder_, EACCES},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(StartDetached(c.program, {"program", "argument"}), c.error) << c.program;
  }
}

TEST(ThreadIdTest, DiffersBetweenThreadsAndNamesTheMainThreadByItsProcess) {
  // On Linux the main thread's id equals the process id.
  EXPECT_EQ(CurrentThreadId(), static_cast<unsigned long>(getpid()));
  unsigned long other = 0;
  // The join comes before the comparison, so `other` has been written by then.
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_NE(other, CurrentThreadId());
}

}  // namespace
}  // namespace sdx::os
