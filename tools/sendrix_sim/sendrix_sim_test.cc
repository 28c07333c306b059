/*
 * Builds demo folders with MakeDemoFolder and plays the simulator on them in-process, reading the
 * results back through the viewer's TableSet. One group of tests makes folders from fixed seeds
 * and a fixed clock, and checks that they are byte-identical apart from the DBF header date and
 * evhub.ini, that they open with every escalation state present, and that a folder already holding
 * tables is refused. SimulatorRunTest makes one folder per test, opens its log tables, runs
 * RunSimulator for a fixed number of unpaced steps and compares the rows before and after. The
 * checks cover appended rows, consistent event endings, and a second run that carries on with
 * events the first left open.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/devices/device_directory.h"
#include "platform/win/temp_folder_test_util.h"
#include "tables/database_engine.h"
#include "tables/table_set.h"
#include "tools/sendrix_sim/demo_folder.h"
#include "tools/sendrix_sim/simulator.h"

namespace sdx::sim {
namespace {

namespace fs = std::filesystem;

// A fixed clock keeps the data reproducible and gives the time window checked on every row a fixed
// anchor.
constexpr int64_t kNow = 1767225600;  // 2026-01-01

// Reads a file whole, in binary, so that byte-for-byte comparisons see exactly what is on disk.
std::string Bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A DBF header carries the date of its last change.
  if (path.extension() == ".dbf" && bytes.size() > 4) bytes.replace(1, 3, 3, '\0');
  return bytes;
}

// Every file of the folder, by its path inside the folder; evhub.ini names the folder itself.
std::map<std::string, std::string> Contents(const std::string& dir) {
  // Keys are paths relative to the folder, such as "database/LogAlarm.dbf", so folders under
  // different names can be compared directly.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "evhub.ini") continue;
    files[fs::relative(entry.path(), dir).string()] = Bytes(entry.path());
  }
  return files;
}

// Sixty events keep the folders small next to the default of 300, and kNow pins their time span.
DemoOptions Options(uint64_t seed) {
  DemoOptions options;
  options.seed = seed;
  options.events = 60;
  options.templates = "/site";
  options.now = kNow;
  return options;
}

class SendrixSimTest : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT, so a failed build still returns the path. sign_on_ keeps the
  // sign-on of the latest call only.
  std::string Make(const std::string& name, uint64_t seed) {
    const std::string dir = folder_.path() + "/" + name;
    DemoSignOn sign_on;
    std::string error;
    EXPECT_TRUE(MakeDemoFolder(dir, Options(seed), &sign_on, &error)) << error;
    sign_on_ = sign_on;
    return dir;
  }
  sdx::testing::TempFolder folder_{"sendrix-sim"};
  DemoSignOn sign_on_;
};

TEST_F(SendrixSimTest, SameSeedSameFolder) {
  const std::string a = Make("a", 7);
  const std::string b = Make("b", 7);
  const std::string c = Make("c", 8);
  const auto first = Contents(a);
  for (const char* file :
       {"LogStatusMsgs.dbf", "LogStatusMsgs.cdx", "database/Personnel.dbf", "database/Alarms.dbf",
        "database/LogAlarm.dbf", "database/LogAlarm.cdx", "database/LogMsgs.dbf",
        "database/LogResponse.dbf", "database/LogResponse.fpt", "database/Devices.dbf"}) {
    EXPECT_TRUE(first.count(file)) << file;
  }
  // The same seed must give the same bytes in every file, indexes and memo files included.
  EXPECT_EQ(first, Contents(b));
  // Only LogAlarm is compared for seed 8, which is enough to show that the seed drives the
  // generated rows.
  EXPECT_NE(first.at("database/LogAlarm.dbf"), Contents(c).at("database/LogAlarm.dbf"));
  std::string error;
  DemoSignOn sign_on;
  // Making a folder a second time over the same path must fail with the refusal message and leave
  // the folder as it is.
  EXPECT_FALSE(MakeDemoFolder(a, Options(7), &sign_on, &error));
  EXPECT_NE(error.find("already holds tables"), std::string::npos);
}

TEST_F(SendrixSimTest, FolderOpensWithEveryState) {
  const std::string dir = Make("demo", 3);
  // The settings file has to be named before the TableSet opens its tables, because the status
  // messages table looks up its folder through it.
  setenv("SDX_EVHUB_INI", (dir + "/evhub.ini").c_str(), 1);
  sdx::devices::SetDeviceFolder("");
  DatabaseEngine engine;
  TableSet tables;
  tables.set_database_folder(dir + "/database");
  tables.set_code_base(engine.code_base());
  tables.OpenLogDatabases();
  ASSERT_TRUE(tables.personnel.is_open() && tables.alarms.is_open() && tables.event_log.is_open() &&
              tables.messages.is_open() && tables.status_messages.is_open() &&
              tables.responses.is_open());

  const auto profiles = SortedProfileList(&tables.personnel);
  // Twelve profiles is kDemoPeopleCount, even though the folder holds kDemoProfileCount profiles.
  EXPECT_EQ(profiles.size(), 12u);
  PersonRecord person;
  // The printed sign-on must be profile 1's name and password, so a demo user can actually log in
  // with it.
  ASSERT_TRUE(tables.personnel.FindById(1, &person));
  EXPECT_EQ(sign_on_.profile, person.NAME);
  EXPECT_EQ(sign_on_.password, person.PASSWORD);

  RecordNumberList list;
  tables.event_log.CollectRecordNumbers(&list, 0, false);
  std::set<int32_t> states;
  std::set<double> events;
  int closing_events = 0;
  for (int32_t record : list) {
    // Record number 0 is skipped, so only real rows are read.
    if (record == 0) continue;
    EventRecord row;
    ASSERT_TRUE(tables.event_log.ReadByRecordNumber(record, &row));
    // The window runs from 31 days (2,678,400 s) before kNow to one day after it, which leaves a
    // margin around the 30-day spread.
    EXPECT_GE(row.TIME, kNow - 31 * 24 * 3600);
    EXPECT_LE(row.TIME, kNow + 24 * 3600);
    states.insert(row.ESCL_FLAGS);
    EXPECT_NE(tables.messages.GetTextById(row.MSG_ID), "");
    EXPECT_NE(tables.status_messages.GetTextById(row.STATUS_ID), "");
    EXPECT_TRUE(tables.alarms.FindById(row.ALARM_ID, nullptr));
    char device[80] = {};
    dbDeviceNameByID(row.NODE_ID, device, sizeof device, nullptr);
    EXPECT_NE(device[0], '\0');
    // insert().second is true only the first time an event id appears, so each event is checked
    // for a closing reply once, not once per row.
    if (events.insert(row.EVENT_ID).second &&
        tables.responses.GetClosingReplyTime(row.EVENT_ID) > 0) {
      ++closing_events;
    }
  }
  // Every one of the 60 requested events must show up with at least one row.
  EXPECT_EQ(events.size(), 60u);
  EXPECT_GT(closing_events, 0);
  // Each of these exact flag combinations must appear on at least one row, one for every state the
  // viewer's pages distinguish.
  for (int32_t state :
       {kEsclOpen, kEsclOpen | kEsclWaitingForReply, kEsclOpen | kEsclRepliedByOwn,
        kEsclOpen | kEsclRepliedByOther, kEsclOpen | kEsclClosedByOwn | kEsclRepliedByOwn,
        kEsclOpen | kEsclClosedByOther | kEsclRepliedByOther,
        kEsclOpen | kEsclReplyTimerExpired | kEsclWaitingForReply,
        kEsclOpen | kEsclCloseTimerExpired, kEsclOpen | kEsclFinalEscalation,
        kEsclOpen | kEsclDeliveryError}) {
    EXPECT_TRUE(states.count(state)) << state;
  }
  tables.CloseLogDatabases();
}

// Rows of a folder's LogAlarm in file order, and the replies of LogResponse, read through the
// viewer's tables.
struct Night {
  std::vector<EventRecord> rows;
  std::vector<ResponseRecord> replies;
};

class SimulatorRunTest : public SendrixSimTest {
 protected:
  void SetUp() override {
    dir_ = Make("run", 5);
    // LogStatusMsgs finds its folder through the settings file when the table set is made.
    setenv("SDX_EVHUB_INI", (dir_ + "/evhub.ini").c_str(), 1);
    sdx::devices::SetDeviceFolder("");
    tables_ = std::make_unique<TableSet>();
    tables_->set_database_folder(dir_ + "/database");
    tables_->set_code_base(engine_.code_base());
    tables_->OpenLogDatabases();
    ASSERT_TRUE(tables_->event_log.is_open() && tables_->responses.is_open() &&
                tables_->status_messages.is_open());
  }
  void TearDown() override { tables_->CloseLogDatabases(); }

  // LogAlarm is read by record count. LogResponse is read until a read fails, which yields its
  // rows in file order either way.
  Night Read() {
    Night night;
    RecordNumberList list;
    for (int32_t record = 1; record <= tables_->event_log.GetRecordCount(); ++record) {
      EventRecord row;
      EXPECT_TRUE(tables_->event_log.ReadByRecordNumber(record, &row)) << record;
      night.rows.push_back(row);
    }
    for (int32_t record = 1;; ++record) {
      ResponseRecord reply;
      if (!tables_->responses.ReadByRecordNumber(record, &reply)) break;
      night.replies.push_back(reply);
    }
    return night;
  }

  void Run(long steps) {
    RunOptions options;
    // A zero interval removes the pacing, so the step count alone bounds the run. The stop flag is
    // never set.
    options.interval = std::chrono::microseconds(0);
    options.steps = steps;
    std::atomic<bool> stop{false};
    std::string error;
    ASSERT_TRUE(RunSimulator(dir_, options, stop, &error)) << error;
  }

  std::string dir_;
  DatabaseEngine engine_;
  std::unique_ptr<TableSet> tables_;
};

// The newest row of the first open, waiting event of the demo data (every tenth event is made
// open and waiting for a reply).
EventRecord WaitingEvent(const Night& night) {
  // Scans from the newest row and matches the flags exactly, so a row with any further bit is
  // passed over. With no match it returns a default row, whose zero EVENT_ID the caller's ASSERT
  // catches.
  for (auto row = night.rows.rbegin(); row != night.rows.rend(); ++row) {
    if (row->ESCL_FLAGS == (kEsclOpen | kEsclWaitingForReply)) return *row;
  }
  return {};
}

TEST_F(SimulatorRunTest, PlaysEveryKindOfStepAndKeepsEventsConsistent) {
  const Night before = Read();
  // An operator closes one open event in the viewer before the server's night goes on.
  const EventRecord closed_in_viewer = WaitingEvent(before);
  ASSERT_NE(closed_in_viewer.EVENT_ID, 0);
  RecordNumberList rows;
  tables_->event_log.FindByEventId(closed_in_viewer.EVENT_ID, &rows);
  // Every row of the event gets the closed flag, not just the newest, so the simulator finds the
  // event closed whichever row it reads.
  for (int32_t record : rows) tables_->event_log.UpdateFlags(record, kEsclClosedByOther, 0);

  Run(600);
  const Night after = Read();
  ASSERT_GT(after.rows.size(), before.rows.size());
  ASSERT_GT(after.replies.size(), before.replies.size());

  std::set<double> statuses;
  std::set<int32_t> bits;
  std::map<double, std::vector<EventRecord>> events;
  double highest_old_event = 0;
  for (const EventRecord& row : before.rows)
    highest_old_event = std::max(highest_old_event, row.EVENT_ID);
  for (size_t i = 0; i < after.rows.size(); ++i) {
    const EventRecord& row = after.rows[i];
    if (i < before.rows.size()) {
      // The prefix must keep its LOG_IDs in place, which shows the run appended rows and never
      // rewrote or reordered old ones.
      EXPECT_EQ(row.LOG_ID, before.rows[i].LOG_ID) << "rows are only appended";
    } else {
      statuses.insert(row.STATUS_ID);
      // Record numbers are 1-based, so the row at index i must be found by its LOG_ID at record i
      // + 1.
      EXPECT_EQ(tables_->event_log.FindByLogId(row.LOG_ID), static_cast<int32_t>(i + 1));
      EXPECT_NE(tables_->messages.GetTextById(row.MSG_ID), "");
      EXPECT_NE(tables_->status_messages.GetTextById(row.STATUS_ID), "");
      EXPECT_TRUE(tables_->alarms.FindById(row.ALARM_ID, nullptr));
    }
    // Doubles from bit 1 up to kEsclWaitingForReply and collects each flag bit seen on any row,
    // old or new.
    for (int32_t bit = 1; bit <= kEsclWaitingForReply; bit <<= 1) {
      if (row.ESCL_FLAGS & bit) bits.insert(bit);
    }
    events[row.EVENT_ID].push_back(row);
  }
  // New events, escalations, failed deliveries, replies and both ways of closing.
  for (double status : {101, 103, 104, 105, 202, 205})
    EXPECT_TRUE(statuses.count(status)) << status;
  for (int32_t bit :
       {kEsclReplyTimerExpired, kEsclCloseTimerExpired, kEsclFinalEscalation, kEsclDeliveryError,
        kEsclRepliedByOwn, kEsclRepliedByOther, kEsclClosedByOwn, kEsclClosedByOther}) {
    EXPECT_TRUE(bits.count(bit)) << bit;
  }
  // A newest event id above every old one shows the run started at least one new event.
  EXPECT_GT(events.rbegin()->first, highest_old_event);

  // The row count is unchanged, meaning no escalation row was appended after the operator's close.
  EXPECT_EQ(events[closed_in_viewer.EVENT_ID].size(), rows.size())
      << "an event closed in the viewer is not escalated further";
  int closed_by_technicians = 0;
  for (const auto& [event_id, event_rows] : events) {
    // An event's end is its first row with status 202 or 205, and that row must be its last.
    const auto end = std::find_if(event_rows.begin(), event_rows.end(), [](const EventRecord& r) {
      return r.STATUS_ID == 202 || r.STATUS_ID == 205;
    });
    if (end == event_rows.end()) continue;
    EXPECT_EQ(end + 1, event_rows.end()) << "event " << event_id << " went on after its end";
    // The demo data marks only an old event's last row closed; the simulator marks every row.
    if (end->LOG_ID <= before.rows.back().LOG_ID) continue;
    const int32_t end_bits =
        end->STATUS_ID == 202 ? kEsclClosedByOwn | kEsclClosedByOther : kEsclCloseTimerExpired;
    for (const EventRecord& row : event_rows) {
      if (row.ESCL_FLAGS == 0) continue;
      EXPECT_NE(row.ESCL_FLAGS & end_bits, 0) << "event " << event_id << " row " << row.LOG_ID;
      EXPECT_EQ(row.ESCL_FLAGS & kEsclWaitingForReply, 0) << "event " << event_id;
    }
    if (end->STATUS_ID == 202) {
      ++closed_by_technicians;
      // An event closed with status 202 must also have a closing reply in LogResponse.
      EXPECT_GT(tables_->responses.GetClosingReplyTime(event_id), 0) << "event " << event_id;
    }
  }
  EXPECT_GT(closed_by_technicians, 0);
  // Only replies appended by the run are checked: each must belong to a known event, come from
  // profile 1 to 15 (kDemoProfileCount) and carry text.
  for (size_t i = before.replies.size(); i < after.replies.size(); ++i) {
    const ResponseRecord& reply = after.replies[i];
    EXPECT_TRUE(events.count(reply.EVENT_ID)) << reply.EVENT_ID;
    EXPECT_GE(reply.PROFILE_ID, 1);
    EXPECT_LE(reply.PROFILE_ID, 15);
    EXPECT_NE(reply.RSP_TEXT, "");
  }
}

// A second run finds the events the first left open and goes on with them.
TEST_F(SimulatorRunTest, GoesOnWithTheEventsItFindsOpen) {
  // Two runs on the same tables, of 50 and then 200 steps, with the second starting from what the
  // first wrote.
  Run(50);
  const Night first = Read();
  Run(200);
  const Night second = Read();
  std::set<double> old_events_touched;
  double highest = 0;
  for (const EventRecord& row : first.rows) highest = std::max(highest, row.EVENT_ID);
  for (size_t i = first.rows.size(); i < second.rows.size(); ++i) {
    if (second.rows[i].EVENT_ID <= highest) old_events_touched.insert(second.rows[i].EVENT_ID);
    // At i equal to first.rows.size(), the comparison spans the boundary between the runs, so
    // LOG_IDs keep rising across a restart.
    EXPECT_GT(second.rows[i].LOG_ID, second.rows[i - 1].LOG_ID);
  }
  // More than one event from before the second run must get new rows, so that picking up a single
  // event by chance does not pass.
  EXPECT_GT(old_events_touched.size(), 1u);
}
}  // namespace
}  // namespace sdx::sim
