// Opening tables the paging server owns when something is wrong with them: a damaged or
// unreadable table is never deleted or replaced, and a conversion that cannot hold the old
// table whole keeps it closed rather than serving it in a layout the pages misread.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "diagnostics/web_log.h"
#include "platform/win/profile_file.h"
#include "platform/xbase/lock_scheme.h"
#include "platform/xbase/test_util.h"
#include "tables/table_set.h"
#include "tables/table_test_util.h"

namespace sdx {
namespace {

using xbase::testing::ProcessHoldingLock;
using xbase::testing::ReadWholeFile;
using xbase::testing::WriteWholeFile;

class TableOpenFaultsTest : public ::testing::Test {
 protected:
  // The web log goes to a folder of its own, read back by WebLogText.
  void SetUp() override {
    const std::string config = folder_.path() + "/config";
    std::filesystem::create_directories(config);
    ASSERT_TRUE(win::WritePrivateProfileString("evhub", "path", folder_.path() + "/",
                                               config + "/evhub.ini"));
    setenv("SDX_CONFIG_DIR", config.c_str(), 1);
    // The log folder's name is lower-cased: its parent may be a sibling of the scratch folder.
    log_folder_ = WebLogFolder();
    std::filesystem::create_directories(std::filesystem::path(log_folder_).parent_path());
  }
  void TearDown() override {
    unsetenv("SDX_CONFIG_DIR");
    const std::filesystem::path parent = std::filesystem::path(log_folder_).parent_path();
    std::filesystem::remove_all(log_folder_);
    if (parent != std::filesystem::path(folder_.path())) std::filesystem::remove(parent);
  }
  // Every web log record written so far, of every thread.
  std::string WebLogText() const {
    std::string text;
    if (!std::filesystem::is_directory(log_folder_)) return text;
    for (const auto& entry : std::filesystem::directory_iterator(log_folder_)) {
      const std::vector<uint8_t> bytes = ReadWholeFile(entry.path().string());
      text.append(bytes.begin(), bytes.end());
    }
    return text;
  }

  template <typename Table>
  void MakeTable(const char* name, const std::vector<testing::Row>& rows) {
    Table table;
    ASSERT_TRUE(testing::OpenIn(&table, name, folder_.database(), &engine_));
    table.CloseTable();
    testing::AppendRows(folder_.database() + "/" + name, rows);
  }
  std::string File(const std::string& name) const { return folder_.database() + "/" + name; }

  testing::TableFolder folder_;
  DatabaseEngine engine_;
  std::string log_folder_;
};

testing::Row EventRow(double log_id) {
  return {{"LOG_ID", log_id}, {"EVENT_ID", 500.0}, {"ESCL_LVL", 3L}, {"ESCL_FLAGS", 4096L}};
}

// The bytes of a file; none for a name that is not a file.
std::vector<uint8_t> Contents(const std::string& path) {
  return std::filesystem::is_regular_file(path) ? ReadWholeFile(path) : std::vector<uint8_t>();
}

uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

enum class Damage { kCountPastData, kTruncatedHeader, kUnreadable };

// Damages the DBF of a table with three rows: the header counts a fourth that a torn append
// never wrote, the file ends inside the header, or the name is not a readable file.
void DamageTable(const std::string& dbf, Damage damage) {
  std::vector<uint8_t> bytes = ReadWholeFile(dbf);
  switch (damage) {
    case Damage::kCountPastData:
      bytes[4] = static_cast<uint8_t>(bytes[4] + 1);
      bytes.resize(U16(bytes, 8) + 3 * U16(bytes, 10));  // and the end mark is gone
      WriteWholeFile(dbf, bytes);
      break;
    case Damage::kTruncatedHeader:
      bytes.resize(20);
      WriteWholeFile(dbf, bytes);
      break;
    case Damage::kUnreadable:
      std::filesystem::remove(dbf);
      std::filesystem::create_directory(dbf);
      break;
  }
}

TEST_F(TableOpenFaultsTest, DamagedTablesAreNeverRecreated) {
  struct Case {
    Damage damage;
    bool opens;  // with its three whole rows
    const char* logged;
  };
  const Case cases[] = {
      {Damage::kCountPastData, true, "records but the file holds 3"},
      {Damage::kTruncatedHeader, false, "cannot be read"},
      {Damage::kUnreadable, false, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.damage));
    // Stamped with the versions expected: a damage misread as "no stamp" would have them
    // deleted and recreated.
    MakeTable<EventLogTable>("LogAlarm", {EventRow(1), EventRow(2), EventRow(3)});
    MakeTable<MessageTable>("LogMsgs", {{{"ID", 1.0}, {"TEXT", "Pump"}},
                                        {{"ID", 2.0}, {"TEXT", "Fan"}},
                                        {{"ID", 3.0}, {"TEXT", "Door"}}});
    for (const char* dbf : {"LogAlarm.dbf", "LogMsgs.dbf"}) DamageTable(File(dbf), c.damage);
    const auto alarm_cdx = Contents(File("LogAlarm.cdx"));
    const auto alarm_dbf = Contents(File("LogAlarm.dbf"));
    const auto msgs_dbf = Contents(File("LogMsgs.dbf"));

    EventLogTable log;
    MessageTable messages;
    EXPECT_EQ(testing::OpenIn(&log, "LogAlarm", folder_.database(), &engine_), c.opens);
    EXPECT_EQ(testing::OpenIn(&messages, "LogMsgs", folder_.database(), &engine_), c.opens);
    if (c.opens) {
      EXPECT_EQ(log.GetRecordCount(), 3);
      EventRecord row;
      ASSERT_TRUE(log.ReadByRecordNumber(3, &row));
      EXPECT_EQ(row.ESCL_FLAGS, 4096);
      EXPECT_FALSE(log.ReadByRecordNumber(4, &row));
      EXPECT_EQ(messages.GetTextById(3), "Door");
    } else {
      EXPECT_EQ(log.GetRecordCount(), 0);
      EXPECT_EQ(messages.GetTextById(1), "");
    }
    log.CloseTable();
    messages.CloseTable();
    const std::string logged = WebLogText();
    for (const char* table : {"LogAlarm (", "LogMsgs ("}) {
      const size_t line = logged.find(table);
      ASSERT_NE(line, std::string::npos) << logged;
      EXPECT_NE(logged.find(c.logged, line), std::string::npos) << logged;
    }
    std::filesystem::remove_all(log_folder_);
    EXPECT_EQ(Contents(File("LogAlarm.dbf")), alarm_dbf);
    EXPECT_EQ(Contents(File("LogAlarm.cdx")), alarm_cdx);
    EXPECT_EQ(Contents(File("LogMsgs.dbf")), msgs_dbf);
    std::filesystem::remove_all(folder_.database());
    std::filesystem::create_directories(folder_.database());
  }
}

// A version-1 LogAlarm whose second row another process holds while the table is opened.
class MigrationLockTest : public TableOpenFaultsTest {
 protected:
  void SetUp() override {
    TableOpenFaultsTest::SetUp();
    MakeTable<EventLogTable>("LogAlarm", {EventRow(1), EventRow(2)});
    testing::WriteStamp(File("LogAlarm.dbf"), 1);
  }
  uint64_t RowLock(uint32_t record) const {
    return xbase::RecordLockOffset(xbase::LockScheme::kVfp, record);
  }
};

TEST_F(MigrationLockTest, WaitsForARowHeldForAWhile) {
  ProcessHoldingLock holder(File("LogAlarm.dbf"), RowLock(2));
  ASSERT_TRUE(holder.held());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.Release();
  });
  EventLogTable log;
  const bool opened = testing::OpenIn(&log, "LogAlarm", folder_.database(), &engine_);
  release.join();
  ASSERT_TRUE(opened);
  EXPECT_EQ(testing::ReadStamp(File("LogAlarm.dbf")), 4u);
  EXPECT_EQ(log.GetRecordCount(), 2);
  log.CloseTable();
}

TEST_F(MigrationLockTest, RowHeldPastTheBoundKeepsTheTableClosedAndUnchanged) {
  const auto dbf = ReadWholeFile(File("LogAlarm.dbf"));
  const auto cdx = ReadWholeFile(File("LogAlarm.cdx"));
  {
    ProcessHoldingLock holder(File("LogAlarm.dbf"), RowLock(2));
    ASSERT_TRUE(holder.held());
    EventLogTable log;
    log.record_lock_patience_ = std::chrono::milliseconds(200);
    EXPECT_FALSE(testing::OpenIn(&log, "LogAlarm", folder_.database(), &engine_));
    EXPECT_FALSE(log.is_open());
    EXPECT_NE(log.failure().find("row 2 stayed locked"), std::string::npos) << log.failure();
    EXPECT_NE(WebLogText().find("could not be converted to version 4 (row 2 stayed locked"),
              std::string::npos)
        << WebLogText();
  }
  EXPECT_EQ(ReadWholeFile(File("LogAlarm.dbf")), dbf);
  EXPECT_EQ(ReadWholeFile(File("LogAlarm.cdx")), cdx);
  EXPECT_FALSE(std::filesystem::exists(File("LogAlarm~mig.dbf")));
  // The next start, with the row free, converts it.
  EventLogTable log;
  ASSERT_TRUE(testing::OpenIn(&log, "LogAlarm", folder_.database(), &engine_));
  EXPECT_EQ(testing::ReadStamp(File("LogAlarm.dbf")), 4u);
  log.CloseTable();
}

}  // namespace
}  // namespace sdx
