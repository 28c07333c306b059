#include "frame/database_pause.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "frame/fake_control_block.h"
#include "platform/win/named_object_test_util.h"
#include "platform/win/temp_folder_test_util.h"

namespace sdx {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotices =
    "Database is being updated, one moment please...<br>Restarting quary from top...<br>";

// A page whose writes the test can count from another thread while the page is written.
struct CountingPage {
  static inline std::atomic<int> writes{0};
  static bool Write(isapi::ConnectionId conn, const void* buffer, uint32_t* size, uint32_t) {
    static_cast<CountingPage*>(conn)->body.append(static_cast<const char*>(buffer), *size);
    ++writes;
    return true;
  }
  isapi::ExtensionControlBlock* ecb() {
    block = {};
    block.size = sizeof block;
    block.connection = this;
    block.WriteClient = &Write;
    return &block;
  }
  isapi::ExtensionControlBlock block{};
  std::string body;
};

// Two pause events of the test's own, as the paging server would drive them, and a stand-in
// for the tables that records its closes and opens.
class DatabasePauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The web log goes to the scratch folder, not to the machine's log folder.
    ASSERT_FALSE(folder_.path().empty());
    std::ofstream(folder_.path() + "/evhub.ini") << "[evhub]\npath=" << folder_.path() << "/\n";
    setenv("SDX_CONFIG_DIR", folder_.path().c_str(), 1);
    ASSERT_EQ(pause_.CreateOrOpen(pause_name_.get(), win::EventReset::kManual, true,
                                  win::ObjectSecurity::kOpen),
              0);
    ASSERT_EQ(occurred_.CreateOrOpen(occurred_name_.get(), win::EventReset::kManual, true,
                                     win::ObjectSecurity::kOpen),
              0);
  }
  void TearDown() override { unsetenv("SDX_CONFIG_DIR"); }

  DatabasePause MakePause(std::chrono::milliseconds wait) {
    return DatabasePause(
        &pause_, &occurred_,
        [this] {
          ++closes_;
          open_ = false;
        },
        [this] {
          ++opens_;
          open_ = true;
        },
        wait);
  }

  // The paging server announces a pause from its own process, as it does for real.
  void AnnounceFromAnotherProcess(bool pause_done) {
    const std::string pause = pause_name_.get(), occurred = occurred_name_.get();
    const pid_t child = win::StartChild([&] {
      win::NamedEvent p, o;
      if (p.Open(pause) != 0 || o.Open(occurred) != 0) return 1;
      if (!(pause_done ? p.Set() : p.Reset())) return 2;
      return o.Reset() ? 0 : 3;
    });
    ASSERT_EQ(win::WaitChild(child), 0);
  }

  testing::TempFolder folder_{"pause"};
  win::TestObjectName pause_name_, occurred_name_;
  win::NamedEvent pause_, occurred_;
  std::atomic<int> closes_{0}, opens_{0};
  std::atomic<bool> open_{true};
};

TEST_F(DatabasePauseTest, NothingPendingWritesNothingAndKeepsTheTablesOpen) {
  DatabasePause pause = MakePause(20ms);
  auto fake = testing::FakeControlBlock::Get("EventList");
  HttpServerContext context(fake.ecb());
  EXPECT_FALSE(pause.CheckDatabasePause(context));
  EXPECT_EQ(fake.body, "");
  EXPECT_EQ(closes_ + opens_, 0);
}

TEST_F(DatabasePauseTest, APauseWhoseWorkIsDoneReopensAtOnceAndIsAcknowledged) {
  DatabasePause pause = MakePause(kPauseWait);  // the signal, not the time-out, ends the wait
  AnnounceFromAnotherProcess(/*pause_done=*/true);
  auto fake = testing::FakeControlBlock::Get("EventList");
  HttpServerContext context(fake.ecb());
  EXPECT_TRUE(pause.CheckDatabasePause(context));
  EXPECT_EQ(fake.body, kNotices);
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(opens_, 1);
  EXPECT_TRUE(occurred_.IsSet());
  EXPECT_FALSE(pause.CheckDatabasePause(context));
  EXPECT_EQ(fake.body, kNotices);
}

TEST_F(DatabasePauseTest, APauseThatTimesOutReopensTheTablesAllTheSame) {
  DatabasePause pause = MakePause(30ms);
  AnnounceFromAnotherProcess(/*pause_done=*/false);
  auto fake = testing::FakeControlBlock::Get("EventList");
  HttpServerContext context(fake.ecb());
  EXPECT_TRUE(pause.CheckDatabasePause(context));
  EXPECT_TRUE(open_);
  EXPECT_EQ(opens_, 1);
  EXPECT_TRUE(occurred_.IsSet());
}

// Two requests notice one pause: one closes and reopens, the other waits for it and restarts
// its listing without opening again; pages running meanwhile never meet closed tables.
TEST_F(DatabasePauseTest, RequestsNoticingOnePauseReopenOnceAndPagesNeverSeeClosedTables) {
  DatabasePause pause = MakePause(kPauseWait);
  AnnounceFromAnotherProcess(/*pause_done=*/false);

  std::atomic<bool> stop{false};
  std::atomic<int> closed_seen{0}, operations{0};
  std::vector<std::thread> pages;
  for (int i = 0; i < 3; ++i) {
    pages.emplace_back([&] {
      while (!stop) {
        auto use = pause.ShareTables();
        if (!open_) ++closed_seen;
        ++operations;
      }
    });
  }
  std::atomic<int> restarted{0};
  std::vector<std::thread> lists;
  std::vector<CountingPage> fakes(2);
  for (auto& fake : fakes) {
    lists.emplace_back([&] {
      HttpServerContext context(fake.ecb());
      if (pause.CheckDatabasePause(context)) ++restarted;
    });
  }
  // Both lists have told their operators before the paging server ends its work.
  for (int i = 0; i < 10000 && (closes_ == 0 || CountingPage::writes < 2); ++i) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(closes_, 1);
  const pid_t child = win::StartChild([name = pause_name_.get()] {
    win::NamedEvent p;
    return p.Open(name) == 0 && p.Set() ? 0 : 1;
  });
  ASSERT_EQ(win::WaitChild(child), 0);
  for (auto& list : lists) list.join();
  stop = true;
  for (auto& page : pages) page.join();

  EXPECT_EQ(restarted, 2);
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(closed_seen, 0);
  EXPECT_GT(operations, 0);
  for (const auto& fake : fakes) EXPECT_EQ(fake.body, kNotices);
}

}  // namespace
}  // namespace sdx
