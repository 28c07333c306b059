/*
 * Checks the web log against real files in a per-process folder under the build tree, which the
 * fixture makes the configuration folder through SDX_CONFIG_DIR. SetLogPath writes evhub.ini
 * there. Each test then calls WebLogFolder, FormatWebLogRecord or WriteWebLog and inspects the
 * disk. Together they cover the folder rule, the record cut, per-thread files, planted links,
 * permissions and a record that cannot be written.
 */
#include "diagnostics/web_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace sdx {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WebLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log folder is lower-cased, so the test folder must be lower case to be found again.
    folder_ = SDX_BINARY_DIR "/test-tmp/weblog-" + std::to_string(getpid());
    std::string lower = folder_;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower != folder_) GTEST_SKIP() << "the build folder's path has capitals";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // The tests expect evhub.ini to be read from this folder once the variable names it; TearDown
    // unsets it so no later test reads a deleted folder.
    setenv("SDX_CONFIG_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDX_CONFIG_DIR");
    std::filesystem::remove_all(folder_);
  }
  void SetLogPath(const std::string& value) {
    // A decoy path sits in another section, and the section and key differ in case from the ones
    // looked up, so the expected results only hold when the right section is chosen regardless of
    // case.
    std::ofstream(folder_ + "/evhub.ini")
        << "[Sdx24]\npath=/elsewhere\n[EVHUB]\nPath=" << value << "\n";
  }

  std::string folder_;
};

TEST_F(WebLogTest, FolderRule) {
  struct Case {
    const char* path;  // nullptr: no evhub.ini at all
    const char* folder;
  };
  // The case without a file must come first, because SetLogPath leaves evhub.ini behind for every
  // later case. Traced: "/Data/Sendrix/EvHub/" lower-cases to "/data/sendrix/evhub/", is cut
  // before its first "evhub" to "/data/sendrix/", then gains "Logs". "/Data" has no such word, so
  // "Logs" is joined without a slash.
  const Case kCases[] = {
      {nullptr, "/var/lib/sendrix/Logs"},
      {"/Data/Sendrix/EvHub/", "/data/sendrix/Logs"},
      {"/Data", "/dataLogs"},
      {"/srv/evhub/evhub/x", "/srv/Logs"},
      {"", "Logs"},
  };
  for (const Case& c : kCases) {
    if (c.path != nullptr) SetLogPath(c.path);
    EXPECT_EQ(WebLogFolder(), c.folder) << (c.path ? c.path : "(no file)");
  }
}

TEST_F(WebLogTest, RecordFormatAndCut) {
  const std::string stamp = "Fri Dec 11 10:00:35 2026\n";
  const std::string stars(60, '*');
  EXPECT_EQ(FormatWebLogRecord(stamp, "Starting..."),
            "\n" + stars + "\nTime: Fri Dec 11 10:00:35 2026\n\nStarting...\n");
  // The head before the text is 94 bytes: 1 newline, 60 stars, 7 for "\nTime: ", the 25-byte stamp
  // and 1 newline. So 929 of the 2000 'x' survive, and the cut also drops the closing newline, as
  // the last-byte check shows.
  std::string record = FormatWebLogRecord(stamp, std::string(2000, 'x'));
  EXPECT_EQ(record.size(), 1023u);
  EXPECT_EQ(record.back(), 'x');
}

TEST_F(WebLogTest, AppendsPerThreadFiles) {
  // Lower-cased and cut before "evhub", this gives folder_ + "/Logs", since SetUp made sure
  // folder_ is already lower case.
  SetLogPath(folder_ + "/EvHub/");
  WriteWebLog("Starting...");
  WriteWebLog("Done Reading in Templates");
  std::string logs = folder_ + "/Logs";
  EXPECT_EQ(std::filesystem::status(logs).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::string own = ReadFile(logs + "/Web-" + std::to_string(gettid()) + ".txt");
  const std::string head = "\n" + std::string(60, '*') + "\nTime: ";
  ASSERT_EQ(own.find(head), 0u);
  // A second head after the first shows the second call appended to the file rather than replacing
  // it.
  size_t second = own.find(head, 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(own.find("\n\nStarting...\n"), std::string::npos);
  EXPECT_TRUE(own.ends_with("\n\nDone Reading in Templates\n"));

  pid_t other_tid = 0;
  std::thread([&] {
    other_tid = gettid();
    WriteWebLog("from another thread");
  }).join();
  std::string other = ReadFile(logs + "/Web-" + std::to_string(other_tid) + ".txt");
  EXPECT_NE(other.find("from another thread"), std::string::npos);
  EXPECT_EQ(own.find("from another thread"), std::string::npos);
}

// Another local account must not make the host append to a file of its choosing, nor read the
// logs.
TEST_F(WebLogTest, PlantedSymlinksAreNotFollowed) {
  namespace fs = std::filesystem;
  const std::string victim = folder_ + "/victim";
  std::ofstream(victim) << "keep";
  struct Case {
    const char* name;
    std::function<void(const std::string& logs, const std::string& file)> plant;
  };
  const Case kCases[] = {
      {"log file", [&](const std::string& logs,
                       const std::string& file) { fs::create_symlink(victim, logs + "/" + file); }},
      {"log folder",
       [&](const std::string& logs, const std::string& file) {
         // Here the Logs folder itself becomes a link to another folder, so a write that followed
         // the link would land under elsewhere.
         fs::remove_all(logs);
         fs::create_directories(folder_ + "/elsewhere");
         fs::create_directory_symlink(folder_ + "/elsewhere", logs);
       }},
  };
  for (const Case& c : kCases) {
    const std::string logs = folder_ + "/Logs";
    fs::remove_all(logs);
    fs::create_directories(logs);
    SetLogPath(folder_ + "/EvHub/");
    const std::string file = "Web-" + std::to_string(gettid()) + ".txt";
    c.plant(logs, file);
    WriteWebLog("planted");
    EXPECT_EQ(ReadFile(victim), "keep") << c.name;
    EXPECT_FALSE(fs::exists(folder_ + "/elsewhere/" + file)) << c.name;
    fs::remove_all(logs);
  }
  // A folder left open to all by an earlier version is closed again.
  const std::string logs = folder_ + "/Logs";
  fs::create_directories(logs);
  // perms::all is mode 0777; after one write the folder must be back to 0700 and the new file must
  // be 0600.
  fs::permissions(logs, fs::perms::all);
  WriteWebLog("closed");
  EXPECT_EQ(fs::status(logs).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(
      fs::status(logs + "/Web-" + std::to_string(gettid()) + ".txt").permissions() & fs::perms::all,
      fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WebLogTest, UnwritableFolderDropsTheRecord) {
  std::ofstream(folder_ + "/plainfile") << "not a folder";
  // The value holds no "evhub", so the log folder would be plainfile/Logs, which cannot be created
  // inside a regular file. The record must be dropped and the file left untouched.
  SetLogPath(folder_ + "/plainfile/");
  WriteWebLog("lost");
  EXPECT_EQ(ReadFile(folder_ + "/plainfile"), "not a folder");
  EXPECT_FALSE(
      std::filesystem::exists(folder_ + "/plainfileLogs/Web-" + std::to_string(gettid()) + ".txt"));
}

}  // namespace
}  // namespace sdx
