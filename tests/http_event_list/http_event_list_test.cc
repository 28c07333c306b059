// The event list through sdxhost and the real extension, on escalation rows this test writes:
// the filters, grouping and blanked repeats, escaping, the saved filter, a database pause
// announced from this process while the list is being written, and the default template.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/http_test_client.h"
#include "platform/win/named_event.h"
#include "platform/win/profile_file.h"
#include "platform/win/shared_object.h"
#include "tables/database_engine.h"
#include "tables/event_log_table.h"
#include "tests/served_demo/served_demo.h"
#include "tools/sendrix_sim/row_writer.h"

namespace sdx {
namespace {

namespace fs = std::filesystem;
using host::HttpResponse;

// The template of this test: every tag on lines of their own kind, easy to take apart.
constexpr const char* kListTemplate =
    "HEAD|reload=<cv_reload>|refresh=<cv_refreshtime>|name=<cv_name>|sid=<cv_sessionid>"
    "|profile=<cv_profile>|escl=<cv_esclflags>|dates=<cv_filterdates>|msg=<cv_filtermsg>"
    "|alarm=<cv_filtername>|status=<cv_filterstatus>|device=<cv_filterdevice>\n"
    "<cv_nextrow>ROW|<cv_eventtotal>|<cv_chkbox>|<cv_eventid>|<cv_date>|<cv_status>"
    "|<cv_esclstatus>|<cv_profile>|<cv_device>|<cv_message>|<cv_color>\n</cv_nextrow>"
    "TAIL|<cv_eventtotal>\n";

// Ids of the rows this test adds to the demo's reference tables; their texts are markup.
constexpr double kMarkupId = 900;
constexpr const char* kMarkupMessage = "<script>alert(1)</script> Quebec & co";
constexpr const char* kMarkupStatus = "<i>Zulu</i> status";
constexpr const char* kMarkupAlarm = "Tank <b>Xray</b>";
constexpr const char* kMarkupDevice = "Pump <3 & Yankee";

struct LogRow {
  double event_id;
  int32_t time;
  double tech_id;
  int32_t flags;
  double msg_id;  // also the status, alarm and device, or the demo's for ids below kMarkupId
};

// 15 June 2004, 12:00 local time: an old row for the year rule.
int32_t OldTime() {
  std::tm local{};
  local.tm_year = 104;
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  return static_cast<int32_t>(mktime(&local));
}

// Oldest first. Newest first they are positions 0 to 7 of the list: 105 (reply expired),
// 106 (replied), 105 twice (same texts: one group with blank repeats), 104 (flags 0),
// 103 (markup texts, delivery error), 102 (closed), 101 (2004); the row of no event is not
// collected and leaves a 0 at the list's end.
std::vector<LogRow> Rows(int32_t now) {
  return {
      {101, OldTime(), 1, 0x9000, 1},
      {0, now, 1, 0x9000, 1},
      {102, now - 10 * 86400, 11, 0x3400, 2},
      {103, now - 5 * 86400, 12, 0x1008, kMarkupId},
      {104, now - 86400, 5, 0, 3},
      {105, now, 1, 0x9000, 4},
      {105, now, 11, 0x9000, 4},
      {106, now, 1, 0x1400, 5},
      {105, now, 12, 0x9001, 4},
  };
}

// The full list as Summary() gives it.
constexpr const char* kAll = "0:105 1:106 2:105+ 4:104 5:103 6:102 7:101";

// Appends one row with `set` filling it.
template <typename Fill>
bool Append(CODE4* code_base, const std::string& path, Fill set) {
  sim::RowWriter writer(code_base, path);
  if (!writer.ok() || !writer.Start()) return false;
  set(&writer);
  return writer.Append();
}

// Replaces the demo's LogAlarm by one holding `rows`, and adds the markup rows of the other
// tables, as the paging server would write them.
bool WriteRows(const fs::path& data, const std::vector<LogRow>& rows) {
  const std::string database = (data / "database").string();
  for (const auto& entry : fs::directory_iterator(database)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.rfind("logalarm.", 0) == 0) fs::remove(entry.path());
  }
  DatabaseEngine engine;
  if (!engine.initialised()) return false;
  CODE4* code_base = engine.code_base();
  const TableSchema& schema = EventLogTable::Schema();
  const std::string log_alarm = database + "/LogAlarm";
  DATA4* created = d4create(code_base, log_alarm.c_str(), schema.fields, schema.tags);
  if (created == nullptr || d4versionStampSet(created, schema.version) != r4success) return false;
  d4close(created);

  bool ok = true;
  double log_id = 1;
  for (const LogRow& row : rows) {
    ok = ok && Append(code_base, log_alarm, [&](sim::RowWriter* w) {
           using W = sim::RowWriter;
           W::Set(w->Field("LOG_ID"), log_id++);
           W::Set(w->Field("STATUS_ID"), row.msg_id == kMarkupId ? kMarkupId : 101);
           W::SetLong(w->Field("TIME"), row.time);
           W::Set(w->Field("NODE_ID"), row.msg_id == kMarkupId ? kMarkupId : 1000 + row.msg_id);
           W::Set(w->Field("TECH_ID"), row.tech_id);
           W::Set(w->Field("MSG_ID"), row.msg_id);
           W::Set(w->Field("ALARM_ID"), row.msg_id);
           W::Set(w->Field("EVENT_ID"), row.event_id);
           W::SetLong(w->Field("ESCL_FLAGS"), row.flags);
         });
  }
  using W = sim::RowWriter;
  ok = ok && Append(code_base, database + "/LogMsgs", [](W* w) {
         W::Set(w->Field("ID"), kMarkupId);
         W::SetText(w->Field("TEXT"), kMarkupMessage);
       });
  ok = ok && Append(code_base, (data / "LogStatusMsgs").string(), [](W* w) {
         W::Set(w->Field("ID"), kMarkupId);
         W::SetText(w->Field("MSG"), kMarkupStatus);
       });
  ok = ok && Append(code_base, database + "/Alarms", [](W* w) {
         W::Set(w->Field("ID"), kMarkupId);
         W::SetText(w->Field("NAME"), kMarkupAlarm);
       });
  ok = ok && Append(code_base, database + "/Devices", [](W* w) {
         W::Set(w->Field("ID"), kMarkupId);
         W::SetText(w->Field("NAME"), kMarkupDevice);
       });
  code4close(code_base);
  return ok;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One listed row of this test's template, cut at its '|'.
struct Row {
  std::string number, chkbox, eventid, date, status, escl, profile, device, message, color;
};

struct ListPage {
  std::string head;  // the HEAD line
  std::vector<Row> rows;
  std::string tail;  // the TAIL line and what follows it
  std::string body;

  // "pos:event" for a group's first row, "+" for each further row of the group, e.g.
  // "0:105 1:106 2:105+": the records shown and how they group.
  std::string Summary() const {
    std::string summary;
    for (const Row& row : rows) {
      if (row.number.empty()) {
        summary += "+";
        continue;
      }
      std::smatch match;
      std::regex_search(row.chkbox, match, std::regex("value='(\\d+)'"));
      if (!summary.empty()) summary += " ";
      summary += row.number + ":" + match[1].str();
    }
    return summary;
  }
  // The value of `key` in the head.
  std::string Head(const std::string& key) const {
    const size_t start = head.find("|" + key + "=");
    if (start == std::string::npos) return "<missing>";
    const size_t value = start + key.size() + 2;
    return head.substr(value, head.find('|', value) - value);
  }
};

ListPage ParseList(const std::string& body) {
  ListPage page;
  page.body = body;
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("HEAD|", 0) == 0) page.head = line + "|";
    if (line.rfind("TAIL|", 0) == 0) page.tail = line;
    if (line.rfind("ROW|", 0) != 0) continue;
    std::vector<std::string> cells;
    std::stringstream cut(line.substr(4));
    for (std::string cell; std::getline(cut, cell, '|');) cells.push_back(cell);
    cells.resize(10);
    page.rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6],
                         cells[7], cells[8], cells[9]});
  }
  return page;
}

// The body of a raw chunked response; the host joins and cuts writes as it likes.
std::string Dechunk(const std::string& raw) {
  std::string body;
  size_t at = raw.find("\r\n\r\n");
  if (at == std::string::npos) return body;
  at += 4;
  while (at < raw.size()) {
    const size_t line_end = raw.find("\r\n", at);
    if (line_end == std::string::npos) break;
    const size_t size = std::stoul(raw.substr(at, line_end - at), nullptr, 16);
    if (size == 0) break;
    body += raw.substr(line_end + 2, size);
    at = line_end + 2 + size + 2;
  }
  return body;
}

class HttpEventListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(demo_.MakeData("http_event_list", {"--events", "1"}));
    ASSERT_TRUE(WriteRows(demo_.data(), Rows(static_cast<int32_t>(std::time(nullptr)))));
    // This test's list template beside the site's sign-on pages.
    const fs::path templates = demo_.folder() / "templates";
    fs::create_directories(templates);
    for (const char* page : {"logon.html", "menu.html"}) {
      fs::copy_file(fs::path(SDX_SOURCE_DIR) / "site" / page, templates / page);
    }
    std::ofstream(templates / "escalationlist.html") << kListTemplate;
    ASSERT_TRUE(
        win::WritePrivateProfileString("Sdx24", "WebTemplates", templates.string(), demo_.ini()));
    // The web log goes to the scratch folder, named by the configuration folder's evhub.ini.
    ASSERT_TRUE(win::WritePrivateProfileString("evhub", "path", demo_.folder().string() + "/",
                                               (demo_.folder() / "evhub.ini").string()));
    suffix_ = "_list_test_" + std::to_string(getpid());
    RemoveEvents();
    ASSERT_TRUE(demo_.Start({"SDX_OBJECT_NAME_SUFFIX=" + suffix_}));
  }
  static void TearDownTestSuite() {
    demo_.Stop();
    RemoveEvents();
  }

  static std::string PauseEvent() { return "Global\\CorvanSoftware_SdxPauseEvent" + suffix_; }
  static std::string PauseDoneEvent() {
    return "Global\\CorvanSoftware_SdxPauseHasOccuredEvent" + suffix_;
  }
  static void RemoveEvents() {
    win::SharedObject::Remove(PauseEvent());
    win::SharedObject::Remove(PauseDoneEvent());
    win::SharedObject::Remove("Global\\CorvaneSoftware-SdxRemote.dll" + suffix_);
  }

  // A fresh session's first list: the filter of `query` is saved and listed.
  static ListPage List(const std::string& query, std::string* sid_out = nullptr) {
    const std::string sid = demo_.SignOn();
    EXPECT_FALSE(sid.empty());
    if (sid_out != nullptr) *sid_out = sid;
    return ListAgain(sid, query);
  }
  static ListPage ListAgain(const std::string& sid, const std::string& query) {
    const HttpResponse response = demo_.Get("/SdxRemote.dll?EventList&SId=" + sid + query);
    EXPECT_EQ(response.status, 200);
    return ParseList(response.body);
  }

  static inline testing::ServedDemo demo_;
  static inline std::string suffix_;
};

TEST_F(HttpEventListTest, FiltersChooseTheRecords) {
  struct Case {
    const char* query;
    const char* rows;
    const char* head_key = nullptr;  // a head value to check too
    const char* head_value = nullptr;
  };
  const Case kCases[] = {
      {"", kAll, "escl", ""},
      {"&EscalationFlagIds=-3", kAll, "escl", "Any"},
      {"&EscalationFlagIds=-2", "4:104", "escl", "None"},
      {"&EscalationFlagIds=-1", "0:105++ 4:104 5:103 7:101", "escl", "NoReply"},
      {"&EscalationFlagIds=0", "0:105 1:106 2:105+ 5:103 7:101", "escl", "Open"},
      {"&EscalationFlagIds=x", "0:105 1:106 2:105+ 5:103 7:101", "escl", "Open"},
      {"&EscalationFlagIds=1024", "1:106 6:102", "escl", "Reply Received"},
      {"&EscalationFlagIds=1&EscalationFlagIds=8", "0:105 5:103"},
      {"&EscalationFlagIds=-3,1", "0:105", "escl", "Reply Expired, Escalated"},
      {"&EscalationFlagIds=0,1", "0:105", "escl", "Open, Reply Expired, Escalated"},
      {"&EscalationFlagIds=-1,0", "0:105++ 5:103 7:101", "escl", "NoReply, Open"},
      {"&StartDate=Today&EndDate=Today", "0:105 1:106 2:105+"},
      {"&StartDate=Today", kAll, "dates", "All"},
      {"&StartDate=6.1.04&EndDate=6%5C30%5C04", "7:101", "dates",
       "Tue, Jun 01, 2004 to Wed, Jun 30, 2004"},
      {"&StartDate=6/1/1999&EndDate=6/30/2004", "7:101"},  // year 3999: starts at -1
      {"&StartDate=1/1/04&EndDate=1/1/2100", ""},          // an end at -1 lets nothing in
      {"&MsgFilter=QUEBEC", "5:103", "msg", "QUEBEC"},
      {"&MsgFilter=%3Cscript%3E", "5:103", "msg", "&lt;script&gt;"},
      {"&NameFilter=xray", "5:103", "alarm", "xray"},
      {"&StatusFilter=zulu", "5:103", "status", "zulu"},
      {"&DeviceFilter=YANKEE", "5:103", "device", "YANKEE"},
      {"&DeviceFilter=%3C3+%26", "5:103", "device", "&lt;3 &amp;"},
      {"&ProfileIds=0,5", kAll, "profile", "All"},
      {"&ProfileIds=11,12", "0:105+ 5:103 6:102", "profile", "Kofi Mensah, Guest Operator"},
      {"&ProfileIds=5", "4:104", "profile", "Elena Rossi"},
      {"&EventAmount=3", "0:105 1:106 2:105"},
  };
  for (const Case& c : kCases) {
    const ListPage page = List(c.query);
    EXPECT_EQ(page.Summary(), c.rows) << c.query;
    if (c.head_key != nullptr) {
      EXPECT_EQ(page.Head(c.head_key), c.head_value) << c.query;
    }
    EXPECT_NE(page.tail.find("TAIL|"), std::string::npos) << c.query;
  }
}

TEST_F(HttpEventListTest, HeadShowsTheFilterAndTheTailTheFinalPosition) {
  std::string sid;
  ListPage page = List("&StartDate=Today&EndDate=1/1/2030&RefreshTime=45", &sid);
  EXPECT_EQ(page.Head("reload"), "http:SdxRemote.dll?EventList&amp;SId=" + sid);
  EXPECT_EQ(page.Head("refresh"), "45");
  EXPECT_EQ(page.Head("name"), "Anna Berg");
  EXPECT_EQ(page.Head("sid"), sid);
  EXPECT_EQ(page.Head("dates").rfind("(Today) ", 0), 0u) << page.head;
  EXPECT_EQ(page.Head("msg"), "All");
  EXPECT_EQ(page.tail, "TAIL|9");
  EXPECT_EQ(page.body.substr(page.body.size() - 17), "<BR>Handle: 0<BR>");

  page = List("&EventAmount=3");
  EXPECT_EQ(page.tail, "TAIL|3");

  // "Found Total" names the list's size and the saved amount in the web log.
  // The log folder is named by the lower-cased path, as on Windows.
  std::string folder = demo_.folder().string() + "/";
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const fs::path logs = folder + "Logs";
  if (folder != demo_.folder().string() + "/") GTEST_SKIP() << "no web log in " << logs;
  std::string log;
  if (fs::is_directory(logs)) {
    for (const auto& entry : fs::directory_iterator(logs)) log += ReadFile(entry.path());
  }
  EXPECT_NE(log.find("Found Total:9 Requested: 0 \n"), std::string::npos) << log;
  EXPECT_NE(log.find("Found Total:3 Requested: 3 \n"), std::string::npos) << log;
}

TEST_F(HttpEventListTest, GroupsGetOneCheckBoxAndColourAndBlankRepeats) {
  std::string sid;
  const ListPage page = List("", &sid);
  ASSERT_EQ(page.rows.size(), 8u) << page.body;
  const Row& first = page.rows[0];
  EXPECT_EQ(first.chkbox, "<input type='checkbox' name='chk0' value='105'>");
  EXPECT_EQ(first.eventid,
            "<a href=\"SdxRemote.dll?EventDetails?" + sid + "&105\" TARGET=\"_blank\">105");
  EXPECT_EQ(first.escl, "Open, Reply Expired, Escalated");
  EXPECT_EQ(first.profile, "Guest Operator");
  EXPECT_EQ(first.status, "Paged");

  // Rows 2 and 3 are one group of event 105: the second shows only its own profile.
  const Row& group = page.rows[2];
  const Row& repeat = page.rows[3];
  EXPECT_EQ(group.chkbox, "<input type='checkbox' name='chk2' value='105'>");
  EXPECT_NE(group.date.find("&nbsp;"), std::string::npos);
  EXPECT_EQ(group.date.find(' '), std::string::npos);
  EXPECT_EQ(group.escl, "Open, Waiting for reply");
  const Row expected_repeat = {"", "", "", "", "", "", "Anna Berg", "", "", group.color};
  EXPECT_EQ(repeat.number, expected_repeat.number);
  EXPECT_EQ(repeat.chkbox + repeat.eventid + repeat.date + repeat.status + repeat.escl +
                repeat.device + repeat.message,
            "");
  EXPECT_EQ(repeat.profile, expected_repeat.profile);
  EXPECT_EQ(repeat.color, group.color);

  // Groups alternate white and blue from white; event 105 apart from its first group is a group
  // of its own.
  const char* kColors[] = {"#FFFFFF", "#C3D3E4", "#FFFFFF", "#FFFFFF",
                           "#C3D3E4", "#FFFFFF", "#C3D3E4", "#FFFFFF"};
  for (size_t i = 0; i < page.rows.size(); ++i) EXPECT_EQ(page.rows[i].color, kColors[i]) << i;

  EXPECT_EQ(page.rows[4].escl, "n/a");  // flags 0
  EXPECT_EQ(page.rows[7].date, "Tue,&nbsp;Jun&nbsp;15,&nbsp;04&nbsp;(12:00)");
}

TEST_F(HttpEventListTest, TableTextsAreEscaped) {
  const ListPage page = List("&ProfileIds=12&MsgFilter=quebec");
  ASSERT_EQ(page.rows.size(), 1u) << page.body;
  const Row& row = page.rows[0];
  EXPECT_EQ(row.message, "&lt;script&gt;alert(1)&lt;/script&gt; Quebec &amp; co");
  EXPECT_EQ(row.status, "&lt;i&gt;Zulu&lt;/i&gt; status");
  EXPECT_EQ(row.device, "Pump &lt;3 &amp; Yankee");
  EXPECT_EQ(row.escl, "Delivery Error escalated");
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_EQ(page.body.find("<i>"), std::string::npos);
}

TEST_F(HttpEventListTest, LaterRequestsListWithTheSavedFilter) {
  std::string sid;
  const ListPage first = List("&ProfileIds=5&RefreshTime=20", &sid);
  ASSERT_EQ(first.Summary(), "4:104");
  // The refresh address carries only the session; a new filter without the filter page is
  // not taken either.
  for (const std::string& query : {std::string(), std::string("&ProfileIds=0&MsgFilter=zzz")}) {
    const ListPage again = ListAgain(sid, query);
    EXPECT_EQ(again.Summary(), "4:104") << query;
    EXPECT_EQ(again.Head("profile"), "Elena Rossi") << query;
    EXPECT_EQ(again.Head("refresh"), "20") << query;
  }
  // A dead session gets the timed-out page and no list.
  const HttpResponse dead = demo_.Get("/SdxRemote.dll?EventList&SId=123456789");
  EXPECT_NE(dead.body.find("Session has timed out"), std::string::npos);
  EXPECT_EQ(dead.body.find("HEAD|"), std::string::npos);
}

TEST_F(HttpEventListTest, PauseInTheMiddleRestartsFromTheTop) {
  const std::string sid = demo_.SignOn();
  ASSERT_FALSE(sid.empty());
  // Holding the lock of the record at position 4 (record 5) stops the listing there, after
  // the first rows have gone out, as a slow paging server would.
  DatabaseEngine engine;
  ASSERT_TRUE(engine.initialised());
  DATA4* log = d4open(engine.code_base(), demo_.database().append("/LogAlarm").c_str());
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(d4lockInternal(log, 5, 1, 1), 0);

  host::HttpTestConnection connection(demo_.port());
  ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?EventList&SId=" + sid +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  // The row at position 3, the second of its group, has only its profile.
  std::string received;
  ASSERT_TRUE(connection.ReadUntil("ROW|||||||Anna Berg|", &received)) << received;

  // The paging server announces a pause and keeps it until the extension has closed its tables.
  win::NamedEvent pause, done;
  ASSERT_EQ(pause.Open(PauseEvent()), 0);
  ASSERT_EQ(done.Open(PauseDoneEvent()), 0);
  ASSERT_TRUE(pause.Reset());
  ASSERT_TRUE(done.Reset());
  d4unlock(log);
  ASSERT_TRUE(
      connection.ReadUntil("Database is being updated, one moment please...<br>", &received))
      << received;
  EXPECT_FALSE(done.IsSet());
  ASSERT_TRUE(pause.Set());
  connection.ReadToEnd(&received);
  code4close(engine.code_base());

  EXPECT_TRUE(done.IsSet());
  const std::string body = Dechunk(received);
  const size_t notice = body.find("Database is being updated");
  constexpr std::string_view kRestart = "Restarting quary from top...<br>";
  const size_t restart = body.find(kRestart);
  ASSERT_NE(restart, std::string::npos) << body;
  const ListPage before = ParseList(body.substr(0, notice));
  const ListPage after = ParseList(body.substr(restart + kRestart.size()));
  // The pause is noticed before position 4 or, when the listing was already waiting for the
  // locked record, before position 5. Either way the rows sent stay, the whole list follows,
  // and the grouping goes on across the restart: after event 105 the list's first row, of
  // event 105 too, continues that group.
  struct Outcome {
    const char* before;
    const char* after;
  };
  const Outcome kOutcomes[] = {
      {"0:105 1:106 2:105+ 4:104", kAll},
      {"0:105 1:106 2:105+", "+ 1:106 2:105+ 4:104 5:103 6:102 7:101"},
  };
  bool matched = false;
  for (const Outcome& o : kOutcomes) {
    matched = matched || (before.Summary() == o.before && after.Summary() == o.after);
  }
  EXPECT_TRUE(matched) << before.Summary() << " / " << after.Summary();
  EXPECT_NE(received.find("TAIL|9"), std::string::npos);
}

TEST_F(HttpEventListTest, SignOnDuringAPauseWaitsForTheTables) {
  const std::string sid = demo_.SignOn();
  ASSERT_FALSE(sid.empty());
  // A listing notices the pause and keeps the tables closed until the paging server is done.
  win::NamedEvent pause, done;
  ASSERT_EQ(pause.Open(PauseEvent()), 0);
  ASSERT_EQ(done.Open(PauseDoneEvent()), 0);
  ASSERT_TRUE(pause.Reset());
  ASSERT_TRUE(done.Reset());
  host::HttpTestConnection connection(demo_.port());
  ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?EventList&SId=" + sid +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  std::string received;
  ASSERT_TRUE(
      connection.ReadUntil("Database is being updated, one moment please...<br>", &received))
      << received;

  // Operators coming on shift meanwhile get the profiles and their sign-on once it is over,
  // not an empty list and a refused password.
  auto page = std::async(std::launch::async, [] { return demo_.Get("/SdxRemote.dll").body; });
  auto signed_on = std::async(std::launch::async, [] { return demo_.SignOn(); });
  ASSERT_TRUE(pause.Set());
  connection.ReadToEnd(&received);
  EXPECT_NE(page.get().find(">Anna Berg</option>"), std::string::npos);
  EXPECT_FALSE(signed_on.get().empty());
  EXPECT_TRUE(done.IsSet());
}

}  // namespace
}  // namespace sdx
