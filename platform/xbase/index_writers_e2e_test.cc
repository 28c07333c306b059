// The production index shared with another process: a writer appends and changes event-log
// rows (all twelve tags of the LogAlarm table) while this process seeks and walks, and every
// answer is right; a writer killed at random points leaves a table that still opens, whose
// check names what is wrong, and that a reindex repairs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/xbase/engine_index_calls.h"
#include "platform/xbase/engine_types.h"
#include "platform/xbase/production_index.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

const FIELD4INFO kLogAlarmFields[] = {
    {"LOG_ID", 'B', 8, 0, 0},     {"STATUS_ID", 'B', 8, 0, 0},  {"COURIERID", 'B', 8, 0, 0},
    {"TIME", 'N', 11, 0, 0},      {"NODE_ID", 'B', 8, 0, 0},    {"TECH_ID", 'B', 8, 0, 0},
    {"MSG_ID", 'B', 8, 0, 0},     {"ALARM_ID", 'B', 8, 0, 0},   {"DUPTOTAL", 'N', 5, 0, 0},
    {"COVER_ID", 'B', 8, 0, 0},   {"NULLIFY_ID", 'B', 8, 0, 0}, {"FLAGS", 'N', 3, 0, 0},
    {"LEVEL", 'N', 2, 0, 0},      {"ESCL_LVL", 'N', 2, 0, 0},   {"ORIG_TIME", 'N', 11, 0, 0},
    {"EVENT_ID", 'B', 8, 0, 0},   {"ORGTECH_ID", 'B', 8, 0, 0}, {"ESCL_FLAGS", 'N', 5, 0, 0},
    {"ORGEVENTID", 'B', 8, 0, 0}, {"DOWNDEVICE", 'B', 8, 0, 0}, {nullptr, 0, 0, 0, 0},
};
const TAG4INFO kLogAlarmTags[] = {
    {"T_LOG", "LOG_ID", nullptr, 0, 0},
    {"T_DUP",
     "LTRIM(STR(TECH_ID,8,0)) + ':' + LTRIM(STR(NODE_ID,8,0)) + ':' + LTRIM(STR(MSG_ID,8,0))  + "
     "':' + LTRIM(STR(TIME,11,0))",
     nullptr, 0, 10},
    {"T_STATUS", "STATUS_ID", nullptr, 0, 0},
    {"T_TIMED", "TIME", nullptr, 0, 10},
    {"T_NODE", "NODE_ID", nullptr, 0, 0},
    {"T_TECH", "TECH_ID", nullptr, 0, 0},
    {"T_MSG", "MSG_ID", nullptr, 0, 0},
    {"T_ALARM", "ALARM_ID", nullptr, 0, 0},
    {"T_DUP2",
     "LTRIM(STR(TECH_ID,8,0)) + ':' + LTRIM(STR(NODE_ID,8,0)) + ':' + LTRIM(STR(ALARM_ID,8,0))  + "
     "':' + LTRIM(STR(TIME,11,0))",
     nullptr, 0, 10},
    {"T_CLOSE", "STATUS_ID", "(STATUS_ID > 201) .AND. (STATUS_ID < 212)", 0, 0},
    {"T_EVENT", "EVENT_ID", nullptr, 0, 0},
    {"T_ESCLFLAG", "ESCL_FLAGS", "(ESCL_FLAGS >= 32768)", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Rows keep LOG_ID = 10 x record number and EVENT_ID = (record number + 2) / 3 for good, so
// that readers know what each seek must find; everything else changes.
constexpr int kRowsPerEvent = 3;

void SetChangingFields(DATA4* data, std::mt19937* random) {
  f4assignDouble(d4field(data, "STATUS_ID"), 195 + (*random)() % 25);
  f4assignLong(d4field(data, "TIME"), 1700000000 + static_cast<long>((*random)() % 5000));
  f4assignDouble(d4field(data, "NODE_ID"), (*random)() % 40);
  f4assignDouble(d4field(data, "TECH_ID"), (*random)() % 30);
  f4assignDouble(d4field(data, "MSG_ID"), (*random)() % 60);
  f4assignDouble(d4field(data, "ALARM_ID"), (*random)() % 20);
  f4assignLong(d4field(data, "ESCL_FLAGS"), (*random)() % 2 ? 32768 + (*random)() % 4096 : 4096);
}

// With `append_locked`, the append lock is held until the index is written, as FoxPro does;
// without, the engine's own order (the index lock held from before the row is written).
int AppendRow(DATA4* data, std::mt19937* random, bool append_locked = false) {
  if (append_locked) {
    // Retried while refused, as FoxPro retries a lock: a reader may hold it shared a moment.
    int rc = r4locked;
    for (int tries = 0; rc == r4locked && tries < 10000; ++tries) {
      rc = d4lockAppend(data);
      if (rc == r4locked) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (rc != 0) return -1;
  }
  const long record = _d4recCountDo2(data, 0) + 1;
  int rc = d4appendStart(data, 0);
  if (rc == 0) rc = d4blank(data);
  if (rc != 0) return rc;
  SetChangingFields(data, random);
  f4assignDouble(d4field(data, "LOG_ID"), 10.0 * record);
  f4assignDouble(d4field(data, "EVENT_ID"), (record + kRowsPerEvent - 1) / kRowsPerEvent);
  rc = d4append(data);
  if (append_locked && d4unlock(data) != 0) rc = -1;
  return rc;
}

int ChangeRow(DATA4* data, std::mt19937* random) {
  const long count = _d4recCountDo2(data, 0);
  if (count <= 0) return 0;
  const long record = 1 + static_cast<long>((*random)() % count);
  if (d4goLow(data, record, 1) != 0) return -1;
  if (d4lockInternal(data, record, 1, 1) != 0) return 0;
  SetChangingFields(data, random);
  return d4unlock(data);
}

// The writer's body in a child process: its own context, `operations` appends and changes
// (none: until killed). Exits 0 when every call succeeded.
[[noreturn]] void RunWriter(const std::string& path, int operations, unsigned seed,
                            bool append_locked) {
  auto code = std::make_unique<CODE4>();
  int failures = code4initLow(code.get(), nullptr, 6502, 1615, 0) == 0 ? 0 : 1;
  code4lockEnforceSet(code.get(), 1);
  DATA4* data = d4open(code.get(), path.c_str());
  if (data == nullptr) ::_exit(2);
  std::mt19937 random(seed);
  // Appends go only one in four, so the changes reach old rows as well as new ones.
  for (int i = 0; operations == 0 || i < operations; ++i) {
    const int rc =
        random() % 4 == 0 ? AppendRow(data, &random, append_locked) : ChangeRow(data, &random);
    if (rc != 0) ++failures;
  }
  d4close(data);
  ::_exit(failures == 0 ? 0 : 3);
}

pid_t StartWriter(const std::string& path, int operations, unsigned seed,
                  bool append_locked = false) {
  const pid_t pid = ::fork();
  if (pid == 0) RunWriter(path, operations, seed, append_locked);
  return pid;
}

class IndexWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("LogAlarm");
    MakeTable(path_);
    ASSERT_EQ(code4initLow(&code_, nullptr, 6502, 1615, 0), 0);
  }
  void TearDown() override { code4initUndo(&code_); }

  // A LogAlarm table of 300 rows at `path`.
  static void MakeTable(const std::string& path) {
    CODE4 code;
    ASSERT_EQ(code4initLow(&code, nullptr, 6502, 1615, 0), 0);
    DATA4* data = d4create(&code, path.c_str(), kLogAlarmFields, kLogAlarmTags);
    ASSERT_NE(data, nullptr);
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(AppendRow(data, &random), 0);
    ASSERT_EQ(d4close(data), 0);
    code4initUndo(&code);
  }

  // The full check of every tag: each faulty tag's first fault, or an empty text when clean.
  std::string Check(DATA4* data, CdxInFlight* in_flight = nullptr) {
    auto* index = dynamic_cast<ProductionIndex*>(data->index.get());
    if (index == nullptr) return "no index";
    Status s = index->CheckStructure();
    if (!s.ok()) return s.message();
    std::string faults;
    for (const auto& tag : index->tags()) {
      std::vector<std::string> notes;
      s = index->CheckTag(*tag, &notes, nullptr, in_flight);
      if (!s.ok()) faults += (faults.empty() ? "" : "; ") + tag->tag->name() + ": " + s.message();
    }
    return faults;
  }

  testing::TempDir dir_;
  std::string path_;
  CODE4 code_;
};

// One round of reads whose answers are known whatever the writer does.
void ReadRound(DATA4* data, std::mt19937* random) {
  const long known = 300;
  // A LOG_ID seek finds exactly its row.
  d4tagSelect(data, d4tag(data, "T_LOG"));
  const long record = 1 + static_cast<long>((*random)() % known);
  ASSERT_EQ(d4seekDouble(data, 10.0 * record), 0);
  ASSERT_EQ(d4recNoLow(data), record);
  ASSERT_EQ(f4double(d4field(data, "LOG_ID")), 10.0 * record);
  // An event's rows come in record order, all of them.
  d4tagSelect(data, d4tag(data, "T_EVENT"));
  const double event = 1 + (*random)() % (known / kRowsPerEvent);
  std::vector<long> rows;
  for (int rc = d4seekDouble(data, event); rc == 0; rc = d4seekNextDouble(data, event)) {
    ASSERT_EQ(f4double(d4field(data, "EVENT_ID")), event);
    rows.push_back(d4recNoLow(data));
  }
  const long first = static_cast<long>(event - 1) * kRowsPerEvent + 1;
  ASSERT_EQ(rows, (std::vector<long>{first, first + 1, first + 2}));
  // A descending walk of TIME never goes up, and equal times come in falling record order;
  // the filtered tag holds only rows its FOR admits.
  d4tagSelect(data, d4tag(data, "T_TIMED"));
  long last_time = LONG_MAX;
  long last_record = LONG_MAX;
  for (int rc = d4top(data); rc == 0 && !d4eof(data); rc = d4skip(data, 1)) {
    const long time = f4long(d4field(data, "TIME"));
    ASSERT_TRUE(time < last_time || (time == last_time && d4recNoLow(data) < last_record))
        << "record " << d4recNoLow(data) << " time " << time << " after " << last_time;
    last_time = time;
    last_record = d4recNoLow(data);
  }
  d4tagSelect(data, d4tag(data, "T_ESCLFLAG"));
  long last_flags = 0;
  for (int rc = d4bottom(data); rc == 0 && !d4bof(data) && !d4eof(data); rc = d4skip(data, -1)) {
    const long flags = f4long(d4field(data, "ESCL_FLAGS"));
    ASSERT_GE(flags, 32768);
    ASSERT_TRUE(last_flags == 0 || flags <= last_flags) << flags << " after " << last_flags;
    last_flags = flags;
  }
}

TEST_F(IndexWritersTest, ReadersGetRightAnswersWhileAnotherProcessWrites) {
  const pid_t writer = StartWriter(path_, 3000, 11);
  ASSERT_GT(writer, 0);
  DATA4* data = d4open(&code_, path_.c_str());
  ASSERT_NE(data, nullptr);
  std::mt19937 random(5);
  int status = 0;
  int rounds = 0;
  for (;; ++rounds) {
    ReadRound(data, &random);
    if (HasFatalFailure()) {
      ::kill(writer, SIGKILL);
      ::waitpid(writer, &status, 0);
      return;
    }
    if (::waitpid(writer, &status, WNOHANG) == writer) break;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(Check(data), "");
  ReadRound(data, &random);
  EXPECT_EQ(d4close(data), 0);
}

// Takes record `recno`'s entry out of the tag `name`, as a broken writer would leave it.
void TakeOutEntry(DATA4* data, const char* name, uint32_t recno) {
  auto* index = dynamic_cast<ProductionIndex*>(data->index.get());
  ASSERT_NE(index, nullptr);
  TAG4* tag = index->FindTag(name);
  ASSERT_NE(tag, nullptr);
  ASSERT_EQ(d4goLow(data, recno, 1), 0);
  std::string key;
  bool in_tag = false;
  index->KeyOf(*tag, recno, data->record.data(), &key, &in_tag);
  bool removed = false;
  ASSERT_TRUE(tag->tag->Remove(key, recno, &removed).ok());
  ASSERT_TRUE(removed);
}

// The check run over and over while another process appends and changes rows, in the engine's
// lock order and in FoxPro's: a row in flight is never called a fault, and a fault made by hand
// (an entry taken out of a tag whose key the writer never changes) is found every time.
TEST_F(IndexWritersTest, ChecksOnALiveTableFindOnlyRealFaults) {
  struct Case {
    const char* name;
    bool append_locked;
    bool fault;
  };
  const Case kCases[] = {{"engine_order", false, false},
                         {"foxpro_order", true, false},
                         {"foxpro_order_with_a_fault", true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    MakeTable(path);
    DATA4* data = d4open(&code_, path.c_str());
    ASSERT_NE(data, nullptr);
    std::string expected;
    if (c.fault) {
      TakeOutEntry(data, "T_LOG", 5);
      expected = "T_LOG: tag T_LOG: record 5 is missing from the tag";
    }
    const pid_t writer = StartWriter(path, 1200, 31, c.append_locked);
    ASSERT_GT(writer, 0);
    CdxInFlight in_flight;
    int status = 0;
    int rounds = 0;
    for (; ::waitpid(writer, &status, WNOHANG) != writer; ++rounds) {
      const std::string found = Check(data, &in_flight);
      if (found != expected) {
        // Whether the fault stays tells a disagreement in the files from a check that saw a
        // change half done: checked again at once, and (below) once the writer has finished.
        const std::string again = Check(data, &in_flight);
        ADD_FAILURE() << "round " << rounds << ": " << found
                      << "\nchecked again at once: " << (again.empty() ? "clean" : again);
        ::waitpid(writer, &status, 0);
        break;
      }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RecordProperty(c.name, std::to_string(rounds) + " checks, " +
                               std::to_string(in_flight.rechecked) +
                               " records checked again, writers held off " +
                               std::to_string(in_flight.held.count()) + " us");
    EXPECT_EQ(in_flight.unsettled, 0u);
    EXPECT_EQ(Check(data), expected);
    ASSERT_EQ(d4close(data), 0);
  }
}

TEST_F(IndexWritersTest, KilledWritersLeaveATableThatReindexRepairs) {
  std::mt19937 random(13);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    DATA4* data = d4open(&code_, path_.c_str());
    ASSERT_NE(data, nullptr);
    const long before = _d4recCountDo2(data, 0);
    const pid_t writer = StartWriter(path_, 0, 100 + round);
    ASSERT_GT(writer, 0);
    // Killed at a random moment once it has made some rows, wherever it is then.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (_d4recCountDo2(data, 0) < before + 5 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_GT(_d4recCountDo2(data, 0), before);
    ASSERT_EQ(d4close(data), 0);

    data = d4open(&code_, path_.c_str());
    ASSERT_NE(data, nullptr) << "the table opens after the writer died";
    // Whatever the writer left half done (an entry missing, a page neither used nor free) the
    // check names; it goes into the test's record for whoever wonders what the kill hit.
    const std::string fault = Check(data);
    RecordProperty("fault_" + std::to_string(round), fault.empty() ? "none" : fault);
    ASSERT_EQ(d4reindex(data), 0);
    EXPECT_EQ(Check(data), "");
    d4tagSelect(data, d4tag(data, "T_LOG"));
    const long count = _d4recCountDo2(data, 0);
    ASSERT_EQ(d4seekDouble(data, 10.0 * count), 0);
    EXPECT_EQ(d4recNoLow(data), count);
    ASSERT_EQ(d4close(data), 0);
  }
}

}  // namespace
}  // namespace sdx::xbase
