#include "tools/sendrix_sim/simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "tables/database_engine.h"
#include "tables/event_log_table.h"
#include "tables/field_access.h"
#include "tables/response_table.h"
#include "tools/sendrix_sim/demo_folder.h"
#include "tools/sendrix_sim/demo_random.h"
#include "tools/sendrix_sim/row_writer.h"

namespace sdx::sim {
namespace {

constexpr uint32_t kAlarmCount = kDemoAlarmCount;
constexpr double kFirstDevice = kDemoFirstDevice;
constexpr uint32_t kDeviceCount = kDemoDeviceCount;
constexpr uint32_t kProfileCount = kDemoProfileCount;
constexpr uint32_t kPeopleCount = kDemoPeopleCount;

// LogStatusMsgs ids of the rows the server writes.
constexpr double kStatusPaged = 101;
constexpr double kStatusDeliveryFailed = 103;
constexpr double kStatusAcknowledged = 104;
constexpr double kStatusEscalated = 105;
constexpr double kStatusClosedByReply = 202;
constexpr double kStatusClosedByTimer = 205;

// The escalation step whose page is the last the server sends for an event.
constexpr int32_t kFinalLevel = 4;
// Open events the simulator keeps playing; beyond this it closes more than it opens.
constexpr size_t kMostOpen = 24;
constexpr int32_t kClosed = kEsclClosedByOwn | kEsclClosedByOther | kEsclCloseTimerExpired;
constexpr int32_t kReplied = kEsclRepliedByOwn | kEsclRepliedByOther;

constexpr const char* kAnswers[] = {"On my way", "Acknowledged, checking on site",
                                    "Seen it, will call back", "Reset locally, watching it"};
constexpr const char* kClosings[] = {"Fixed the fault, close event", "CLOSE - handled on site",
                                     "False alarm after inspection, close",
                                     "Replaced the fuse. Closed."};

// The highest value of `field` by its ascending tag, 0 for an empty table.
double HighestValue(DATA4* data, const char* tag, const char* field) {
  SelectTagByName(data, tag);
  const double value =
      d4bottom(data) == r4success && !d4eof(data) ? f4double(d4field(data, field)) : 0;
  SelectTagByName(data, nullptr);
  return value;
}

// Opens one of the viewer's table objects on `folder` the way the viewer does.
template <typename Table>
bool OpenViewerTable(Table* table, const std::string& folder, const char* name, CODE4* code_base) {
  if (folder.size() >= sizeof table->folder_) return false;
  std::memcpy(table->folder_, folder.c_str(), folder.size() + 1);
  table->SetDBName(name);
  table->code_base_ = code_base;
  return table->OpenTable();
}

// An event the server is still working on.
struct OpenEvent {
  double id = 0;
  double alarm = 1;
  double message = 1;
  double node = kFirstDevice;
  int32_t start = 0;
  double first_tech = 1;
  double tech = 1;  // paged last
  double last_log_id = 0;
  int32_t level = 0;  // escalation steps so far
  bool replied = false;
  bool final = false;
};

class Simulator {
 public:
  Simulator(const std::string& folder, const RunOptions& options, CODE4* code_base)
      : options_(options), random_(options.seed), appender_(code_base, folder + "/LogAlarm") {
    ok_ = appender_.ok() && OpenViewerTable(&log_, folder, "LogAlarm", code_base) &&
          OpenViewerTable(&responses_, folder, "LogResponse", code_base);
  }
  ~Simulator() {
    log_.CloseTable();
    responses_.CloseTable();
  }

  bool ok() const { return ok_; }

  void Start() {
    next_log_id_ = HighestValue(appender_.data(), "T_LOG", "LOG_ID") + 1;
    next_event_id_ = HighestValue(appender_.data(), "T_EVENT", "EVENT_ID") + 1;
    LoadOpenEvents();
  }

  void Step() {
    const uint32_t roll = random_.Below(100);
    if (open_.empty() || (roll < 20 && open_.size() < kMostOpen)) return NewEvent();
    if (roll < 55 && Play([](const OpenEvent& e) { return !e.replied && !e.final; },
                          [this](OpenEvent* e) { Escalate(e); })) {
      return;
    }
    if (roll < 72 && Play([](const OpenEvent& e) { return !e.replied; },
                          [this](OpenEvent* e) { Answer(e, false); })) {
      return;
    }
    if (roll < 90 &&
        Play([](const OpenEvent&) { return true; }, [this](OpenEvent* e) { Answer(e, true); })) {
      return;
    }
    if (Play([](const OpenEvent& e) { return e.replied || e.final; },
             [this](OpenEvent* e) { CloseTimerExpires(e); })) {
      return;
    }
    if (open_.size() < kMostOpen) NewEvent();
  }

 private:
  // The newest events of the table that are neither closed nor ended by their close timer,
  // as the server finds them when it starts again.
  void LoadOpenEvents() {
    RecordNumberList records;
    log_.CollectRecordNumbers(&records, 400, true);
    std::vector<double> seen;
    for (const int32_t record : records) {
      EventRecord row;
      if (record == 0 || !log_.ReadByRecordNumber(record, &row)) continue;
      if (std::find(seen.begin(), seen.end(), row.EVENT_ID) != seen.end()) continue;
      seen.push_back(row.EVENT_ID);
      if ((row.ESCL_FLAGS & kEsclOpen) == 0 || (row.ESCL_FLAGS & kClosed) != 0) continue;
      OpenEvent event;
      event.id = row.EVENT_ID;
      event.alarm = row.ALARM_ID;
      event.message = row.MSG_ID;
      event.node = row.NODE_ID;
      event.start = row.ORIG_TIME;
      event.first_tech = row.ORGTECH_ID;
      event.tech = row.TECH_ID;
      event.last_log_id = row.LOG_ID;
      event.level = row.ESCL_LVL;
      event.replied = (row.ESCL_FLAGS & kReplied) != 0;
      event.final = (row.ESCL_FLAGS & kEsclFinalEscalation) != 0;
      open_.push_back(event);
      if (open_.size() == kMostOpen) break;
    }
  }

  // Acts on a random open event that `fits`, after reading its rows afresh: an event that an
  // operator closed in the viewer meanwhile is dropped instead. False when no event fits.
  template <typename Fits, typename Act>
  bool Play(Fits fits, Act act) {
    std::vector<size_t> fitting;
    for (size_t i = 0; i < open_.size(); ++i) {
      if (fits(open_[i])) fitting.push_back(i);
    }
    if (fitting.empty()) return false;
    const size_t index = fitting[random_.Below(static_cast<uint32_t>(fitting.size()))];
    OpenEvent event = open_[index];
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    if (!ReadRows(&event)) {
      Say("event %.0f: closed in the viewer", event.id);
      return true;
    }
    act(&event);
    return true;
  }

  // Reads the event's rows into rows_; false when it has none or is closed. A reply given in
  // the viewer stops the escalation as one given on a pager does.
  bool ReadRows(OpenEvent* event) {
    log_.FindByEventId(event->id, &record_numbers_);
    rows_.clear();
    for (const int32_t record : record_numbers_) {
      EventRecord row;
      if (!log_.ReadByRecordNumber(record, &row)) continue;
      if (row.ESCL_FLAGS & kClosed) return false;
      if (row.ESCL_FLAGS & kReplied) event->replied = true;
      rows_.push_back(row);
    }
    return !rows_.empty();
  }

  void Keep(const OpenEvent& event) { open_.push_back(event); }

  static int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

  // A profile of 1..kProfileCount other than `than`.
  double AnotherProfile(double than) {
    const double other = 1 + random_.Below(kProfileCount - 1);
    return other >= than ? other + 1 : other;
  }

  void AppendRow(OpenEvent* event, double status, double tech, int32_t flags) {
    if (!appender_.Start()) return;
    event->last_log_id = next_log_id_++;
    RowWriter::Set(appender_.Field("LOG_ID"), event->last_log_id);
    RowWriter::Set(appender_.Field("STATUS_ID"), status);
    RowWriter::Set(appender_.Field("COURIERID"), 1 + random_.Below(3));
    RowWriter::SetLong(appender_.Field("TIME"), Now());
    RowWriter::Set(appender_.Field("NODE_ID"), event->node);
    RowWriter::Set(appender_.Field("TECH_ID"), tech);
    RowWriter::Set(appender_.Field("MSG_ID"), event->message);
    RowWriter::Set(appender_.Field("ALARM_ID"), event->alarm);
    RowWriter::SetLong(appender_.Field("LEVEL"), 1 + event->level / 5);
    RowWriter::SetLong(appender_.Field("ESCL_LVL"), event->level % 10);
    RowWriter::SetLong(appender_.Field("ORIG_TIME"), event->start);
    RowWriter::Set(appender_.Field("EVENT_ID"), event->id);
    RowWriter::Set(appender_.Field("ORGTECH_ID"), event->first_tech);
    RowWriter::SetLong(appender_.Field("ESCL_FLAGS"), flags);
    // The row-level lines let a checker compare the tables with what was written.
    if (appender_.Append()) {
      Say("append LogAlarm row %ld of event %.0f", d4recNoLow(appender_.data()), event->id);
    }
  }

  void SetFlags(int32_t record_number, int32_t set_bits, int32_t clear_bits) {
    if (log_.UpdateFlags(record_number, set_bits, clear_bits)) {
      Say("set ESCL_FLAGS %d on LogAlarm row %d", set_bits, record_number);
    }
  }

  void NewEvent() {
    OpenEvent event;
    event.id = next_event_id_++;
    event.alarm = 1 + random_.Below(kAlarmCount);
    event.message = event.alarm + (random_.Percent(30) ? kAlarmCount : 0);
    event.node = kFirstDevice + random_.Below(kDeviceCount);
    event.start = Now();
    event.first_tech = event.tech = 1 + random_.Below(kProfileCount);
    AppendRow(&event, kStatusPaged, event.tech, kEsclOpen | kEsclWaitingForReply);
    Say("event %.0f: alarm %.0f on device %.0f, paged profile %.0f", event.id, event.alarm,
        event.node, event.tech);
    Keep(event);
  }

  // Nobody answered the last page in time (unless it never arrived): the next person is paged,
  // and sometimes that page cannot be delivered either.
  void Escalate(OpenEvent* event) {
    const EventRecord& last = rows_.back();
    if ((last.ESCL_FLAGS & kEsclDeliveryError) == 0) {
      SetFlags(last.RecordNumber, kEsclReplyTimerExpired, kEsclWaitingForReply);
    }
    ++event->level;
    event->final = event->level >= kFinalLevel;
    event->tech = AnotherProfile(event->tech);
    const int32_t final = event->final ? kEsclFinalEscalation : 0;
    if (random_.Percent(12)) {
      AppendRow(event, kStatusDeliveryFailed, event->tech, kEsclOpen | kEsclDeliveryError | final);
      Say("event %.0f: page to profile %.0f not delivered", event->id, event->tech);
    } else {
      AppendRow(event, kStatusEscalated, event->tech, kEsclOpen | kEsclWaitingForReply | final);
      Say("event %.0f: escalated to profile %.0f%s", event->id, event->tech,
          event->final ? ", the last level" : "");
    }
    Keep(*event);
  }

  // A technician answers from a pager, mostly the one paged last: every escalation row of the
  // event records who replied, as the viewer records an operator's reply, and the reply text
  // goes to LogResponse. A closing reply ends the event.
  void Answer(OpenEvent* event, bool close) {
    const double tech = random_.Percent(75) ? event->tech : 1 + random_.Below(kPeopleCount);
    for (const EventRecord& row : rows_) {
      int32_t set_bits = 0;
      const bool changed =
          log_.ModifyRecord(row.RecordNumber, [tech, close, &set_bits](EventRecord* record) {
            if (record->ESCL_FLAGS == 0) return;
            const bool own = record->TECH_ID == tech;
            set_bits = own ? kEsclRepliedByOwn : kEsclRepliedByOther;
            if (close) set_bits |= own ? kEsclClosedByOwn : kEsclClosedByOther;
            record->ESCL_FLAGS = (record->ESCL_FLAGS | set_bits) & ~kEsclWaitingForReply;
          });
      if (changed && set_bits != 0) {
        Say("set ESCL_FLAGS %d on LogAlarm row %d", set_bits, row.RecordNumber);
      }
    }
    ResponseRecord reply;
    reply.LOG_ID = event->last_log_id;
    reply.EVENT_ID = event->id;
    reply.PROFILE_ID = tech;
    reply.RSP_TIME = Now();
    reply.RSP_TEXT = close ? kClosings[random_.Below(std::size(kClosings))]
                           : kAnswers[random_.Below(std::size(kAnswers))];
    responses_.AppendResponse(reply);
    const int32_t flags = kEsclOpen | kEsclRepliedByOwn | (close ? kEsclClosedByOwn : 0);
    AppendRow(event, close ? kStatusClosedByReply : kStatusAcknowledged, tech, flags);
    Say("event %.0f: profile %.0f %s: \"%s\"", event->id, tech, close ? "closed it" : "replied",
        reply.RSP_TEXT.c_str());
    event->replied = true;
    if (!close) Keep(*event);
  }

  // Nobody closed the event in time: the server closes it.
  void CloseTimerExpires(OpenEvent* event) {
    for (const EventRecord& row : rows_) {
      if (row.ESCL_FLAGS == 0) continue;
      SetFlags(row.RecordNumber, kEsclCloseTimerExpired, kEsclWaitingForReply);
    }
    AppendRow(event, kStatusClosedByTimer, event->tech, kEsclOpen | kEsclCloseTimerExpired);
    Say("event %.0f: close timer expired", event->id);
  }

  template <typename... Args>
  void Say(const char* format, Args... args) {
    if (!options_.verbose) return;
    std::printf(format, args...);
    std::printf("\n");
    std::fflush(stdout);
  }

  RunOptions options_;
  DemoRandom random_;
  RowWriter appender_;  // the server's appends to LogAlarm
  EventLogTable log_;
  ResponseTable responses_;
  bool ok_ = false;
  double next_log_id_ = 1;
  double next_event_id_ = 1;
  std::vector<OpenEvent> open_;
  RecordNumberList record_numbers_;
  std::vector<EventRecord> rows_;  // of the event being played, read by ReadRows
};

}  // namespace

bool RunSimulator(const std::string& dir, const RunOptions& options, const std::atomic<bool>& stop,
                  std::string* error) {
  DatabaseEngine engine;
  if (!engine.initialised()) {
    *error = "cannot start the database engine";
    return false;
  }
  bool ran = false;
  {
    Simulator simulator(dir + "/database", options, engine.code_base());
    if (simulator.ok()) {
      ran = true;
      simulator.Start();
      for (long step = 0; !stop.load() && (options.steps == 0 || step < options.steps); ++step) {
        simulator.Step();
        // Sleep in short slices so that a stop request is seen promptly.
        const auto until = std::chrono::steady_clock::now() + options.interval;
        while (!stop.load() && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
              until - std::chrono::steady_clock::now(), std::chrono::milliseconds(100)));
        }
      }
    }
  }
  code4close(engine.code_base());
  if (!ran) *error = "cannot open LogAlarm and LogResponse in " + dir + "/database";
  return ran;
}

}  // namespace sdx::sim
