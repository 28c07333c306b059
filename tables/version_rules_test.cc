// Opening a table found with another version stamp: kept, migrated with its rows, recreated
// empty, or (LogAlarm stamped 2) the end of the process.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tables/table_set.h"
#include "tables/table_test_util.h"

namespace sdx {
namespace {

// Fixture shared by every version test: folder_ supplies the scratch roots (database() and path())
// under which each test builds its table files, and engine_ is the one engine passed to every
// open, so a table created and reopened within a test goes through the same engine.
class VersionRulesTest : public ::testing::Test {
 protected:
  // Creates the table through its class, fills it with `rows` and closes it.
  template <typename Table>
  void MakeTable(const char* name, const std::string& folder,
                 const std::vector<testing::Row>& rows) {
    // Opening through the table's own class creates the files with the current layout and stamp;
    // callers overwrite the stamp only afterwards, so this is the starting point of every case.
    Table table;
    // A fatal assertion here returns only from MakeTable, so the calling test keeps running after
    // a failed open.
    ASSERT_TRUE(testing::OpenIn(&table, name, folder, &engine_));
    table.CloseTable();
    // The table is closed before rows are appended, so AppendRows writes to files that no open
    // table object holds; the path is the folder plus the bare name, without extension.
    testing::AppendRows(folder + "/" + name, rows);
  }

  testing::TableFolder folder_;
  DatabaseEngine engine_;
};

// A full LogAlarm row; the last four fields hold values that a migration from an older layout
// must not carry over.
testing::Row EventRow(double log_id) {
  // Only LOG_ID differs between rows, so record 2 of {EventRow(1), EventRow(2)} is recognised by
  // LOG_ID 2, and both rows share EVENT_ID 500 for the tag lookup.
  return {{"LOG_ID", log_id},  {"STATUS_ID", 201.0}, {"TIME", 1700000000L}, {"EVENT_ID", 500.0},
          {"TECH_ID", 7.0},    {"ESCL_LVL", 3L},     {"ORGTECH_ID", 8.0},   {"ESCL_FLAGS", 4096L},
          {"ORGEVENTID", 9.0}, {"DOWNDEVICE", 10.0}};
}

// The files of `name` in `folder` whatever their letter case, e.g. {"LOGALARM.CDX",
// "LogAlarm.dbf"}.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    // The length check keeps file[name.size()] in range, and requiring a dot right after the name
    // keeps a longer name such as "LogAlarmX.dbf" out while accepting "LogAlarm." in any case.
    if (file.size() > name.size() && strncasecmp(file.c_str(), name.c_str(), name.size()) == 0 &&
        file[name.size()] == '.') {
      found.push_back(file);
    }
  }
  // Byte order puts the .cdx file before the .dbf file when both share a case, so back() is the
  // .dbf in the pairs compared here.
  std::sort(found.begin(), found.end());
  return found;
}

// Gives the table's files upper-case names, as a copy from Windows has them.
void UpperCaseNames(const std::string& folder, const std::string& name) {
  for (const std::string& file : FilesOf(folder, name)) {
    std::string upper = file;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Renaming keeps the file's contents and stamp; only the case of its name changes.
    std::filesystem::rename(folder + "/" + file, folder + "/" + upper);
  }
}

TEST_F(VersionRulesTest, EventLogStamps) {
  struct Case {
    uint32_t stamp;
    int32_t rows_after;
    bool orgtech_kept;  // fields 17 and 18 (ORGTECH_ID, ESCL_FLAGS)
    bool last_kept;     // fields 19 and 20 (ORGEVENTID, DOWNDEVICE)
  };
  // Stamp 0 is recreated empty; stamp 1 migrates both rows but zeroes all four late fields, stamp
  // 3 keeps ORGTECH_ID and ESCL_FLAGS only, and stamps 4 and 5 keep every field.
  const Case cases[] = {
      {0, 0, false, false}, {1, 2, false, false}, {3, 2, true, false},
      {4, 2, true, true},   {5, 2, true, true},
  };
  // Each case runs twice, once with the names as created and once upper-cased, each in its own
  // folder such as "stamp3u", so no case sees another's files.
  for (const bool upper : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.stamp) + (upper ? " upper-case names" : ""));
      const std::string folder =
          folder_.database() + "/stamp" + std::to_string(c.stamp) + (upper ? "u" : "");
      std::filesystem::create_directories(folder);
      MakeTable<EventLogTable>("LogAlarm", folder, {EventRow(1), EventRow(2)});
      // The stamp is written through the created name before any renaming, since the upper-case
      // path does not exist yet.
      testing::WriteStamp(folder + "/LogAlarm.dbf", c.stamp);
      if (upper) UpperCaseNames(folder, "LogAlarm");
      // Captured after renaming, so a kept or converted table is compared with its upper-case
      // names too.
      const std::vector<std::string> files_before = FilesOf(folder, "LogAlarm");
      EventLogTable table;
      ASSERT_TRUE(testing::OpenIn(&table, "LogAlarm", folder, &engine_));
      EXPECT_EQ(table.GetRecordCount(), c.rows_after);
      // One file per name: a recreated table has the names the program gives, a kept or
      // converted one the names it had.
      const std::vector<std::string> files_after = FilesOf(folder, "LogAlarm");
      if (c.stamp == 0) {
        // Even in the upper-case run the recreated table has exactly these two names, so the
        // upper-case files are not left beside them.
        EXPECT_EQ(files_after, (std::vector<std::string>{"LogAlarm.cdx", "LogAlarm.dbf"}));
      } else {
        EXPECT_EQ(files_after, files_before);
      }
      // files_after is sorted, so back() is the .dbf; every stamp below 5 ends at 4, whether kept,
      // migrated or recreated, while 5 stays 5.
      EXPECT_EQ(testing::ReadStamp(folder + "/" + files_after.back()), c.stamp == 5 ? 5u : 4u);
      // A recreated table has no rows, so the field checks are skipped for stamp 0.
      if (c.rows_after == 0) continue;
      EventRecord row;
      // Record 2 is EventRow(2), so LOG_ID 2 shows the record order survived the migration.
      ASSERT_TRUE(table.ReadByRecordNumber(2, &row));
      EXPECT_EQ(row.LOG_ID, 2);
      EXPECT_EQ(row.EVENT_ID, 500);
      EXPECT_EQ(row.ESCL_LVL, 3);
      // A field that is not kept reads 0, not the 8, 4096, 9 or 10 that EventRow wrote.
      EXPECT_EQ(row.ORGTECH_ID, c.orgtech_kept ? 8 : 0);
      EXPECT_EQ(row.ESCL_FLAGS, c.orgtech_kept ? 4096 : 0);
      EXPECT_EQ(row.ORGEVENTID, c.last_kept ? 9 : 0);
      EXPECT_EQ(row.DOWNDEVICE, c.last_kept ? 10 : 0);
      RecordNumberList list;
      EXPECT_EQ(table.FindByEventId(500, &list), 2);  // the tags are there after a migration
      table.CloseTable();
    }
  }
}

TEST_F(VersionRulesTest, MessageStamps) {
  struct Case {
    uint32_t stamp;
    const char* text_after;
    uint32_t stamp_after;
  };
  // For this table stamp 0 is recreated empty at stamp 2, while stamps 1, 2 and 7 keep their row
  // and their stamp; unlike LogAlarm, the older stamp 1 is not raised.
  const Case cases[] = {{0, "", 2}, {1, "Pump", 1}, {2, "Pump", 2}, {7, "Pump", 7}};
  for (const bool upper : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.stamp) + (upper ? " upper-case names" : ""));
      const std::string folder =
          folder_.database() + "/msgs" + std::to_string(c.stamp) + (upper ? "u" : "");
      std::filesystem::create_directories(folder);
      MakeTable<MessageTable>("LogMsgs", folder, {{{"ID", 1.0}, {"TEXT", "Pump"}}});
      testing::WriteStamp(folder + "/LogMsgs.dbf", c.stamp);
      if (upper) UpperCaseNames(folder, "LogMsgs");
      MessageTable messages;
      ASSERT_TRUE(testing::OpenIn(&messages, "LogMsgs", folder, &engine_));
      EXPECT_EQ(messages.GetTextById(1), c.text_after);
      const std::vector<std::string> files = FilesOf(folder, "LogMsgs");
      // Exactly two files must remain, so back() of the sorted list is the .dbf whatever the case.
      ASSERT_EQ(files.size(), 2u);
      EXPECT_EQ(testing::ReadStamp(folder + "/" + files.back()), c.stamp_after);
      messages.CloseTable();
    }
  }
}

TEST_F(VersionRulesTest, EventLogStampedTwoEndsTheProcess) {
  MakeTable<EventLogTable>("LogAlarm", folder_.database(), {EventRow(1)});
  testing::WriteStamp(folder_.database() + "/LogAlarm.dbf", 2);
  // EXPECT_EXIT runs the open in a child process, which must exit with code 1 and print text
  // matching this regular expression; "\\*" makes the star literal.
  EXPECT_EXIT(
      {
        EventLogTable table;
        testing::OpenIn(&table, "LogAlarm", folder_.database(), &engine_);
      },
      ::testing::ExitedWithCode(1),
      "Database version mismatch: The LogAlarm database has been updated to better handle "
      "escalation.\nPlease delete LogAlarm.\\* and restart Sdx");
  // Read in the parent after the child ended: the open that ended the process did not rewrite the
  // stamp.
  EXPECT_EQ(testing::ReadStamp(folder_.database() + "/LogAlarm.dbf"), 2u);  // left as it was
}

TEST_F(VersionRulesTest, StatusMessagesWithoutStampKeepTheirRows) {
  // This table lives under folder_.path(), not under the database folder.
  MakeTable<StatusMessageTable>("LogStatusMsgs", folder_.path(),
                                {{{"ID", 202.0}, {"MSG", "Replied"}}});
  // Unlike LogAlarm and LogMsgs, stamp 0 here leads to a migration that keeps the rows and raises
  // the stamp to 1.
  testing::WriteStamp(folder_.path() + "/LogStatusMsgs.dbf", 0);
  StatusMessageTable statuses;
  ASSERT_TRUE(testing::OpenIn(&statuses, "LogStatusMsgs", folder_.path(), &engine_));
  EXPECT_EQ(statuses.GetTextById(202), "Replied");  // migrated with its rows
  EXPECT_EQ(testing::ReadStamp(folder_.path() + "/LogStatusMsgs.dbf"), 1u);
}

// Same rule as the status messages: stamp 0 is migrated with its rows to stamp 1, and the row is
// found by ID with its fields intact.
TEST_F(VersionRulesTest, AlarmsWithoutStampKeepTheirRows) {
  MakeTable<AlarmTable>("Alarms", folder_.database(),
                        {{{"ID", 4.0}, {"NAME", "Boiler"}, {"SEVERITY", 3L}}});
  testing::WriteStamp(folder_.database() + "/Alarms.dbf", 0);
  AlarmTable alarms;
  ASSERT_TRUE(testing::OpenIn(&alarms, "Alarms", folder_.database(), &engine_));
  AlarmRecord alarm;
  ASSERT_TRUE(alarms.FindById(4, &alarm));
  EXPECT_EQ(alarm.NAME, "Boiler");
  EXPECT_EQ(alarm.SEVERITY, 3);
  EXPECT_EQ(testing::ReadStamp(folder_.database() + "/Alarms.dbf"), 1u);
}

TEST_F(VersionRulesTest, ResponsesStampedOneAreMigrated) {
  // A version-1 LogResponse had one more field before the memo; its values are dropped.
  static constexpr FIELD4INFO kOldFields[] = {
      {"LOG_ID", 'B', 8, 0, 0},   {"EVENT_ID", 'B', 8, 0, 0},  {"PROFILE_ID", 'B', 8, 0, 0},
      {"OLD_FLAG", 'N', 3, 0, 0}, {"RSP_TIME", 'N', 11, 0, 0}, {"RSP_TEXT", 'M', 10, 0, 0},
      {nullptr, 0, 0, 0, 0}};
  static constexpr TAG4INFO kOldTags[] = {{"T_EVENTID", "EVENT_ID", nullptr, 0, 0},
                                          {nullptr, nullptr, nullptr, 0, 0}};
  const std::string path = folder_.database() + "/LogResponse";
  {
    // The old layout is created directly through CodeBase in its own scope, so code4initUndo
    // releases that code base before AppendRows opens the file; the field and tag arrays end with
    // a null-named entry that marks their end.
    CODE4 code_base;
    code4initLow(&code_base, nullptr, kCode4InterfaceVersion, kCode4StructSize, 0);
    DATA4* data = d4create(&code_base, path.c_str(), kOldFields, kOldTags);
    ASSERT_NE(data, nullptr);
    d4close(data);
    code4initUndo(&code_base);
  }
  // OLD_FLAG's 7 is among the values the migration drops; the other fields move to the current
  // layout.
  testing::AppendRows(path, {{{"EVENT_ID", 501.0},
                              {"OLD_FLAG", 7L},
                              {"RSP_TIME", 1700000000L},
                              {"RSP_TEXT", "Close it"}}});
  // Stamp 1 is written after the rows; the open then migrates the table to stamp 2.
  testing::WriteStamp(path + ".dbf", 1);
  ResponseTable responses;
  ASSERT_TRUE(testing::OpenIn(&responses, "LogResponse", folder_.database(), &engine_));
  ResponseRecord reply;
  ASSERT_TRUE(responses.ReadByRecordNumber(1, &reply));
  EXPECT_EQ(reply.EVENT_ID, 501);
  EXPECT_EQ(reply.RSP_TIME, 1700000000);
  EXPECT_EQ(reply.RSP_TEXT, "Close it");
  // The reply is also found through event 501 in the migrated table, so its tags work after the
  // migration.
  EXPECT_EQ(responses.GetClosingReplyTime(501), 1700000000);
  EXPECT_EQ(testing::ReadStamp(path + ".dbf"), 2u);
}

TEST_F(VersionRulesTest, PersonnelWithoutStamp) {
  // The unstamped layout: its sixth field fills ALLNODES, the later fields start empty.
  static constexpr FIELD4INFO kOldFields[] = {{"ID", 'B', 8, 0, 0},     {"NAME", 'C', 40, 0, 0},
                                              {"PAGER", 'C', 20, 0, 0}, {"GROUP", 'N', 3, 0, 0},
                                              {"NOTE", 'C', 40, 0, 0},  {"ALLNODES", 'L', 1, 0, 0},
                                              {nullptr, 0, 0, 0, 0}};
  const std::string path = folder_.database() + "/Personnel";
  {
    CODE4 code_base;
    code4initLow(&code_base, nullptr, kCode4InterfaceVersion, kCode4StructSize, 0);
    // Created without tags and given no WriteStamp afterwards, so the file keeps whatever stamp
    // d4create leaves.
    DATA4* data = d4create(&code_base, path.c_str(), kOldFields, nullptr);
    ASSERT_NE(data, nullptr);
    d4close(data);
    code4initUndo(&code_base);
  }
  // "T" fills the logical ALLNODES field, read back as 1.
  testing::AppendRows(path, {{{"ID", 5.0}, {"NAME", "Anna"}, {"NOTE", "x"}, {"ALLNODES", "T"}}});
  PersonnelTable personnel;
  ASSERT_TRUE(testing::OpenIn(&personnel, "Personnel", folder_.database(), &engine_));
  PersonRecord person;
  ASSERT_TRUE(personnel.FindById(5, &person));
  EXPECT_STREQ(person.NAME, "Anna");
  EXPECT_EQ(person.ALLNODES, 1);
  // PASSWORD and TYPE are not in the old layout, so after the migration they read empty and 0.
  EXPECT_STREQ(person.PASSWORD, "");
  EXPECT_EQ(person.TYPE, 0);
  // Opening brings this table to stamp 3.
  EXPECT_EQ(testing::ReadStamp(path + ".dbf"), 3u);
}

}  // namespace
}  // namespace sdx
