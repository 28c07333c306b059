// The event details page and the batch replies through sdxhost and the real extension: status
// lines, history order and response times, replies and closings, and the flags they leave on
// LogAlarm rows, read back through the engine. Known events are written into a demo data
// folder before the host starts; times are shown in UTC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tables/field_access.h"
#include "tables/table_test_util.h"
#include "tests/served_demo/served_demo.h"

namespace sdx {
namespace {

using host::HttpResponse;
using testing::AppendRows;
using testing::Row;

// Personnel IDs of the two operators; they also fill TECH_ID of the log rows and PROFILE_ID of the
// replies.
constexpr double kOla = 501;
constexpr double kPiet = 502;
// A fixed start keeps the closed event's status line identical whenever the suite runs.
constexpr int32_t kClosedStart = 1700000000;  // Tue, Nov 14, 23 (22:13) UTC

// The events of the suite, one per test that changes them.
constexpr double kOpenEvent = 700001;
// Each test that writes replies or flags has events of its own, because every test shares one data
// folder and one running host.
constexpr double kRepliedEvent = 700002;
constexpr double kClosedEvent = 700003;
constexpr double kCloseWithText = 700004;
constexpr double kCloseWithoutText = 700005;
constexpr double kBatchA = 700010;
constexpr double kBatchB = 700011;
constexpr double kBatchClosed = 700012;
constexpr double kBatchAck = 700013;
constexpr double kRaced = 700020;
// The raced event gets six rows, written as LOG_IDs 902001 to 902006.
constexpr int kRacedRows = 6;

// A LogAlarm row of the fixture: the alarm, message, status and device are the markup ones.
Row LogRow(double log_id, double event_id, double tech_id, long time, long orig_time, long flags,
           long level = 0) {
  return {{"LOG_ID", log_id},  {"EVENT_ID", event_id},   {"TECH_ID", tech_id},
          {"TIME", time},      {"ORIG_TIME", orig_time}, {"ESCL_FLAGS", flags},
          {"ESCL_LVL", level}, {"STATUS_ID", 901.0},     {"MSG_ID", 901.0},
          {"ALARM_ID", 901.0}, {"NODE_ID", 9001.0}};
}

// The text is moved into the row; the LOG_ID passed may be 0 or name a row that does not exist.
Row Response(double log_id, double event_id, double profile_id, long time, std::string text) {
  return {{"LOG_ID", log_id},
          {"EVENT_ID", event_id},
          {"PROFILE_ID", profile_id},
          {"RSP_TIME", time},
          {"RSP_TEXT", std::move(text)}};
}

// gmtime_r converts in UTC whatever TZ holds; strftime returns the count written, or 0 when the
// result does not fit in 128 bytes, so the string is then empty.
std::string UtcText(int32_t time, const char* format) {
  const time_t seconds = time;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[128];
  return std::string(text, strftime(text, sizeof text, format, &utc));
}

struct Reply {
  double log_id, profile_id;
  int32_t time;
  std::string text;
};

// The tables as the engine reads them after the requests: flags by LOG_ID, replies by event.
class Tables {
 public:
  // Opens a private CODE4 after the requests, so it sees what the host has written by then; each
  // table is walked from d4top with d4skip until end of file, a repeated LOG_ID keeps the later
  // record's flags, and replies are grouped by EVENT_ID in file order.
  explicit Tables(const std::string& database) {
    code4initLow(&code_base_, nullptr, kCode4InterfaceVersion, kCode4StructSize, 0);
    DATA4* log = d4open(&code_base_, (database + "/LogAlarm").c_str());
    for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1)) {
      flags_[ReadDouble(d4field(log, "LOG_ID"))] = ReadLong(d4field(log, "ESCL_FLAGS"));
    }
    DATA4* responses = d4open(&code_base_, (database + "/LogResponse").c_str());
    for (int rc = d4top(responses); rc == 0 && !d4eof(responses); rc = d4skip(responses, 1)) {
      replies_[ReadDouble(d4field(responses, "EVENT_ID"))].push_back(
          {ReadDouble(d4field(responses, "LOG_ID")), ReadDouble(d4field(responses, "PROFILE_ID")),
           ReadLong(d4field(responses, "RSP_TIME")), ReadMemoText(d4field(responses, "RSP_TEXT"))});
    }
    // code4initUndo closes both tables; only the copied maps remain.
    code4initUndo(&code_base_);
  }

  // at throws for an unknown LOG_ID, which fails the calling test instead of returning 0.
  int32_t Flags(double log_id) const { return flags_.at(log_id); }
  std::vector<Reply> Replies(double event_id) const {
    const auto found = replies_.find(event_id);
    // An event with no reply yields an empty vector.
    return found == replies_.end() ? std::vector<Reply>{} : found->second;
  }

 private:
  CODE4 code_base_;
  std::map<double, int32_t> flags_;
  std::map<double, std::vector<Reply>> replies_;
};

class HttpDetailsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Setting TZ makes this process's own time conversions UTC, matching the host started with
    // TZ=UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    // 9000 s is 2 h 30 min, so open events' durations start with "0 days, 2 hrs, " while the
    // minutes depend on how long the suite has run.
    start_ = static_cast<int32_t>(time(nullptr)) - 9000;  // two and a half hours ago
    // All the rows below are appended before Start, so the host finds them in place when it
    // starts.
    ASSERT_TRUE(demo_.MakeData("http_details", {"--events", "3"}));
    const std::string db = demo_.database();
    AppendRows(db + "/Personnel", {{{"ID", kOla},
                                    {"NAME", std::string("Ola Quist")},
                                    {"TYPE", 0L},
                                    {"PASSWORD", std::string("pw")}},
                                   {{"ID", kPiet},
                                    {"NAME", std::string("Piet Ruud")},
                                    {"TYPE", 0L},
                                    {"PASSWORD", std::string("pw")}}});
    AppendRows(db + "/Alarms", {{{"ID", 901.0}, {"NAME", std::string("Boiler <b>hot</b> & co")}}});
    AppendRows(db + "/LogMsgs", {{{"ID", 901.0}, {"TEXT", std::string("Pump 'P3' > limit")}}});
    // LogStatusMsgs sits in the data folder itself, not in its database folder.
    AppendRows(demo_.data().string() + "/LogStatusMsgs",
               {{{"ID", 901.0}, {"MSG", std::string("Paged <em>")}}});
    AppendRows(db + "/Devices", {{{"ID", 9001.0}, {"NAME", std::string("Boiler room <1>")}}});

    const long t = start_;
    std::vector<Row> log = {
        LogRow(900101, kOpenEvent, kOla, t, t, 0x9000, 0),
        LogRow(900102, kOpenEvent, kPiet, t + 300, t, 0x9000, 1),
        LogRow(900201, kRepliedEvent, kOla, t, t, 0x9400),
        LogRow(900202, kRepliedEvent, kPiet, t + 600, t, 0x9800),
        LogRow(900301, kClosedEvent, kOla, kClosedStart, kClosedStart, 0x3400),
        LogRow(900302, kClosedEvent, kPiet, kClosedStart + 60, kClosedStart, 0x5802),
        LogRow(900401, kCloseWithText, kOla, t, t, 0x9000),
        LogRow(900402, kCloseWithText, kPiet, t + 60, t, 0x9000),
        LogRow(900403, kCloseWithText, kPiet, t + 120, t, 0x8000),
        LogRow(900404, kCloseWithText, kOla, t + 180, t, 0),
        LogRow(900501, kCloseWithoutText, kPiet, t, t, 0x9000),
        LogRow(900001, 0, kPiet, t, t, 0x9000),  // a row of no event
    };
    for (const double event : {kBatchA, kBatchB, kBatchAck}) {
      // Each batch event gets its own block of 100 LOG_IDs: kBatchA (700010) gives base 901000 and
      // rows 901001 to 901003; the third row of each starts at 0x8000 instead of 0x9000.
      const double base = (event - 700000) * 100 + 900000;
      log.push_back(LogRow(base + 1, event, kOla, t, t, 0x9000));
      log.push_back(LogRow(base + 2, event, kPiet, t, t, 0x9000));
      log.push_back(LogRow(base + 3, event, kPiet, t, t, 0x8000));
    }
    // kBatchClosed (700012) follows the same numbering, 901201 and 901202, but starts from 0x3400
    // and 0x5800.
    log.push_back(LogRow(901201, kBatchClosed, kOla, t, t, 0x3400));
    log.push_back(LogRow(901202, kBatchClosed, kPiet, t, t, 0x5800));
    for (int i = 0; i < kRacedRows; ++i) {
      // Even i goes to Ola and odd i to Piet, so both operators own raced rows.
      log.push_back(LogRow(902001 + i, kRaced, i % 2 == 0 ? kOla : kPiet, t, t, 0x9000));
    }
    AppendRows(db + "/LogAlarm", log);
    AppendRows(
        db + "/LogResponse",
        {// Its time equals the first escalation's: the escalation stands first.
         Response(0, kRepliedEvent, 0, t, "   "),
         Response(900202, kRepliedEvent, kPiet, t + 600 + 3723, "  <script>x</script> & done \n"),
         // It names no row that exists: measured from the event's start.
         Response(999999, kRepliedEvent, kOla, t + 90000, "later"),
         Response(0, kClosedEvent, kOla, kClosedStart + 90060, "Closed - fixed")});
    // The host gets TZ=UTC in its environment, so its pages show UTC times.
    ASSERT_TRUE(demo_.Start({"TZ=UTC"}));
    ola_ = demo_.SignOn("Ola Quist", "pw");
    piet_ = demo_.SignOn("Piet Ruud", "pw");
    // An empty id means the sign-on failed.
    ASSERT_FALSE(ola_.empty());
    ASSERT_FALSE(piet_.empty());
  }
  static void TearDownTestSuite() { demo_.Stop(); }

  // The double is truncated to a long so the query carries digits only, e.g. "700001".
  static std::string Id(double id) { return std::to_string(static_cast<long>(id)); }

  static std::string Details(const std::string& sid, double event) {
    return demo_.Get("/SdxRemote.dll?EventDetails&SId=" + sid + "&EventId=" + Id(event)).body;
  }
  // fields are sent as given, so callers form-encode them: "Text=+" is a single space.
  static std::string PostReply(const std::string& sid, double event, const std::string& fields) {
    return demo_
        .Post("/SdxRemote.dll?EventDetails",
              "SId=" + sid + "&EventId=" + Id(event) + "&" + fields + "&PageButton=Send")
        .body;
  }
  static std::string Batch(const std::string& body) {
    return demo_.Post("/SdxRemote.dll?EventAddReplyPage", body).body;
  }

  // The status line between its paragraph's tags.
  static std::string StatusLine(const std::string& page) {
    // The marker is 14 characters long, hence the offset below; a page without it gives "", and
    // one without a closing "</p>" gives the rest of the page.
    const size_t start = page.find("role=\"status\">");
    if (start == std::string::npos) return "";
    const size_t from = start + 14;
    return page.substr(from, page.find("</p>", from) - from);
  }

  // Static members: one host, two sessions and one start time shared by every test of the suite.
  static inline testing::ServedDemo demo_;
  static inline std::string ola_, piet_;
  static inline int32_t start_ = 0;
};

TEST_F(HttpDetailsTest, OpenEventShowsItsHeadAndEscapedTexts) {
  const std::string page = Details(ola_, kOpenEvent);
  // rfind at 0 checks a prefix; the minutes are left out because they depend on elapsed time.
  EXPECT_EQ(StatusLine(page).rfind("Open, No reply exist, Time: 0 days, 2 hrs, ", 0), 0u) << page;
  EXPECT_NE(page.find(UtcText(start_, "%a, %b %d, %y (%H:%M)")), std::string::npos);
  for (const char* text : {"Boiler &lt;b&gt;hot&lt;/b&gt; &amp; co", "Pump &#39;P3&#39; &gt; limit",
                           "Boiler room &lt;1&gt;", "Paged &lt;em&gt;&nbsp;(Escl Lvl:1)",
                           "Paged &lt;em&gt;&nbsp;(Escl Lvl:2)", "<strong>Ola Quist</strong>"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(page.find("<b>hot"), std::string::npos);
  // The leading space belongs to the time cell of Piet's level-1 row at start_ + 300.
  EXPECT_NE(page.find(" " + UtcText(start_ + 300, "%c")), std::string::npos);

  // The session and event as unnamed values, and an id with text after its digits, which is
  // echoed escaped.
  const std::string positional =
      demo_.Get("/SdxRemote.dll?EventDetails?" + ola_ + "&" + Id(kOpenEvent)).body;
  EXPECT_EQ(StatusLine(positional), StatusLine(page));
  const std::string suffixed =
      demo_.Get("/SdxRemote.dll?EventDetails&SId=" + ola_ + "&EventId=700001%3Cb%3E").body;
  EXPECT_EQ(StatusLine(suffixed), StatusLine(page));
  EXPECT_NE(suffixed.find("value=\"700001&lt;b&gt;\""), std::string::npos);

  // An unknown event gets one plain line instead of a page.
  EXPECT_EQ(demo_.Get("/SdxRemote.dll?EventDetails&SId=" + ola_ + "&EventId=42").body,
            "Unable to find any records for this event id: 42<br>");
  // "777" names no live session.
  EXPECT_NE(Details("777", kOpenEvent).find("Session has timed out"), std::string::npos);

  // Nothing typed and nothing ticked records nothing.
  EXPECT_EQ(StatusLine(PostReply(ola_, kOpenEvent, "Text=+&CloseBox=")), StatusLine(page));
  const Tables tables(demo_.database());
  // The blank post stored no reply and left the first row's flags at 0x9000.
  EXPECT_TRUE(tables.Replies(kOpenEvent).empty());
  EXPECT_EQ(tables.Flags(900101), 0x9000);
}

TEST_F(HttpDetailsTest, HistoryMergesRepliesInTimeOrderWithResponseTimes) {
  const std::string page = Details(ola_, kRepliedEvent);
  EXPECT_EQ(StatusLine(page).rfind("Open, , Time: 0 days, 2 hrs, ", 0), 0u) << StatusLine(page);

  // Each row: its colour, then its cells in template order.
  struct Expected {
    const char* colour;
    std::string time, profile, response_time, response_text;
  };
  // Log rows and replies merge by time: the blank reply at start_ follows the escalation of the
  // same time and measures 0 min; Piet's reply at start_ + 4323 is 3723 s, 1 h 2 min 3 s, after
  // his row at start_ + 600; the reply naming LOG_ID 999999 at start_ + 90000 counts from start_,
  // giving 1 day 1 hr 0 min. Profile 0 shows as Supervisor.
  const Expected kRows[] = {
      {"#FFFFFF", " " + UtcText(start_, "%c"), "Ola Quist", "&nbsp;", "&nbsp;"},
      {"#C3D3E4", UtcText(start_, "%c"), "Supervisor", "0 days, 0 hrs, 0 min", "&nbsp;"},
      {"#FFFFFF", " " + UtcText(start_ + 600, "%c"), "Piet Ruud", "&nbsp;", "&nbsp;"},
      {"#C3D3E4", UtcText(start_ + 4323, "%c"), "Piet Ruud", "0 days, 1 hrs, 2 min",
       "&lt;script&gt;x&lt;/script&gt; &amp; done"},
      {"#FFFFFF", UtcText(start_ + 90000, "%c"), "Ola Quist", "1 days, 1 hrs, 0 min", "later"},
  };
  // Each search starts where the previous row ended, so the rows must appear in this order.
  size_t at = page.find("<tbody>");
  for (const Expected& row : kRows) {
    const std::string cells = "<tr style=\"background-color: " + std::string(row.colour) +
                              "\">\n              <td data-label=\"Time\">" + row.time + "</td>";
    at = page.find(cells, at);
    ASSERT_NE(at, std::string::npos) << cells << "\n" << page;
    const size_t end = page.find("</tr>", at);
    const std::string tr = page.substr(at, end - at);
    EXPECT_NE(tr.find(">" + row.profile + "</td>"), std::string::npos) << tr;
    EXPECT_NE(tr.find("\"Response time\">" + row.response_time + "</td>"), std::string::npos) << tr;
    EXPECT_NE(tr.find("\"Reply\">" + row.response_text + "</td>"), std::string::npos) << tr;
    at = end;
  }
  // No sixth row follows the five expected.
  EXPECT_EQ(page.find("<tr style", at), std::string::npos);
  EXPECT_LT(at, page.find("<cv_nextrow>"));
}

TEST_F(HttpDetailsTest, ClosedEventTakesNoReply) {
  const std::string before = Details(ola_, kClosedEvent);
  // The close reply at kClosedStart + 90060 is 25 h 1 min after the start, hence "1 days, 1 hrs, 1
  // mins".
  EXPECT_EQ(StatusLine(before),
            "Closed on Wed, Nov 15, 23 (23:14), Time: 1 days, 1 hrs, 1 mins (Exceeded Close Time)");
  // A post to a closed event returns the same page, stores no reply (still one) and leaves both
  // rows' flags as written.
  EXPECT_EQ(PostReply(ola_, kClosedEvent, "Text=again&CloseBox=closeevent"), before);
  const Tables tables(demo_.database());
  EXPECT_EQ(tables.Replies(kClosedEvent).size(), 1u);
  EXPECT_EQ(tables.Flags(900301), 0x3400);
  EXPECT_EQ(tables.Flags(900302), 0x5802);
}

TEST_F(HttpDetailsTest, ReplyWithCloseBoxClosesEveryRecord) {
  // before and after bracket both posts, so each stored reply time must fall between them.
  const int32_t before = static_cast<int32_t>(time(nullptr));
  const std::string page = PostReply(ola_, kCloseWithText, "Text=done&CloseBox=closeevent");
  const std::string piet_page = PostReply(ola_, kCloseWithoutText, "Text=&CloseBox=closeevent");
  const int32_t after = static_cast<int32_t>(time(nullptr));
  EXPECT_EQ(StatusLine(page).rfind("Closed on ", 0), 0u) << StatusLine(page);
  // The stored text is the CloseBox value, a comma and the typed text; with no text it ends at the
  // comma.
  EXPECT_NE(page.find("closeevent, done"), std::string::npos);

  const Tables tables(demo_.database());
  // Each row's result depends on its prior flags: 0x9000 becomes 0x3400 on the poster's row and
  // 0xD800 on Piet's, 0x8000 becomes 0x4800, and 0 stays 0.
  EXPECT_EQ(tables.Flags(900401), 0x3400);  // Ola's own: replied and closed by its profile
  EXPECT_EQ(tables.Flags(900402), 0xD800);  // still open elsewhere: waiting stays
  EXPECT_EQ(tables.Flags(900403), 0x4800);  // not open: waiting ends
  EXPECT_EQ(tables.Flags(900404), 0);       // no escalation step
  EXPECT_EQ(tables.Flags(900501), 0xD800);
  const struct {
    double event;
    const char* text;
  } kCases[] = {{kCloseWithText, "closeevent, done"}, {kCloseWithoutText, "closeevent,"}};
  for (const auto& c : kCases) {
    const std::vector<Reply> replies = tables.Replies(c.event);
    ASSERT_EQ(replies.size(), 1u) << c.text;
    EXPECT_EQ(replies[0].text, c.text);
    EXPECT_EQ(replies[0].log_id, 0);
    EXPECT_EQ(replies[0].profile_id, kOla);
    EXPECT_GE(replies[0].time, before);
    EXPECT_LE(replies[0].time, after);
  }
}

TEST_F(HttpDetailsTest, BatchClosesAndAcknowledgesTickedEvents) {
  // After a batch the host answers with a self-submitting form that returns to EventList with the
  // same session.
  const std::string form =
      "<html><body onload='document.myform.submit();'><form name='myform' target='_self' "
      "method='post' action='sdxremote.dll?'><input type=hidden Name=MFCIsapiCommand "
      "Value=EventList><input type=hidden Name=SId Value=" +
      ola_ + "></form></body></html>";
  // chk0 and chk3 both tick 700010, chk5 ticks an event that is already closed, and chk6 holds no
  // number.
  EXPECT_EQ(Batch("SId=" + ola_ + "&chk0=700010&chk3=700010&chk4=700011&chk5=700012&chk6=abc" +
                  "&close=close"),
            "Processing events...<br>" + form);
  // The field after the check boxes ends them at its first 'l'; its two pieces are no numbers.
  EXPECT_EQ(Batch("SId=" + ola_ + "&chk1=700013&submit=Acknowledge"),
            "Processing events...<br>" + form);
  // A refresh answers with the form alone, without the processing line.
  EXPECT_EQ(Batch("SId=" + ola_ + "&refresh=1"), form);
  // With SId after the check box the request gets the timed-out page and no redirect form, so
  // 700013 is replied to by the acknowledge batch only.
  const std::string stale = Batch("chk0=700013&SId=" + ola_);
  EXPECT_NE(stale.find("Session has timed out"), std::string::npos);
  EXPECT_EQ(stale.find("myform"), std::string::npos);

  const Tables tables(demo_.database());
  const struct {
    double event;
    int32_t own, other, not_open;
    const char* text;
  } kCases[] = {{kBatchA, 0x3400, 0x5800, 0x4800, "Close"},
                {kBatchB, 0x3400, 0x5800, 0x4800, "Close"},
                {kBatchAck, 0x9400, 0x9800, 0x0800, "Acknowledged"}};
  for (const auto& c : kCases) {
    // Same numbering as in the setup, e.g. kBatchAck (700013) gives rows 901301 to 901303.
    const double base = (c.event - 700000) * 100 + 900000;
    EXPECT_EQ(tables.Flags(base + 1), c.own) << c.event;
    EXPECT_EQ(tables.Flags(base + 2), c.other) << c.event;
    EXPECT_EQ(tables.Flags(base + 3), c.not_open) << c.event;
    const std::vector<Reply> replies = tables.Replies(c.event);
    ASSERT_EQ(replies.size(), 1u) << c.event;  // ticked twice, recorded once
    EXPECT_EQ(replies[0].text, c.text);
    EXPECT_EQ(replies[0].profile_id, kOla);
    EXPECT_EQ(replies[0].log_id, 0);
  }
  EXPECT_EQ(tables.Flags(901201), 0x3400);  // closed already: untouched
  EXPECT_EQ(tables.Flags(901202), 0x5800);
  EXPECT_TRUE(tables.Replies(kBatchClosed).empty());
  // Row 900001 has EVENT_ID 0 and keeps 0x9000, and no reply is stored under event 0.
  EXPECT_EQ(tables.Flags(900001), 0x9000);  // a piece that is no number names no event
  EXPECT_TRUE(tables.Replies(0).empty());
}

// Bits 0x10..0x200 of the raced rows hold a counter that a second process, playing the paging
// server, raises on every row under the engine's record lock; the pages never touch them.
constexpr int32_t kCounterShift = 4;
// 0x3F << 4 is 0x3F0: a six-bit counter that wraps from 63 to 0.
constexpr int32_t kCounterMask = 0x3F << kCounterShift;

// The second process: raises the counter of every raced row, pass after pass, until a byte
// arrives on `stop`; tells `report` after its first pass and, at the end, how many it made.
[[noreturn]] void RaiseCounters(const std::string& database, int stop, int report) {
  CODE4 code_base;
  code4initLow(&code_base, nullptr, kCode4InterfaceVersion, kCode4StructSize, 0);
  // Enforcement is switched on so that this process writes only records it has locked.
  code4lockEnforceSet(&code_base, 1);
  DATA4* log = d4open(&code_base, (database + "/LogAlarm").c_str());
  std::vector<long> records;
  // The record numbers of the raced rows are collected once, before the passes start.
  for (int rc = d4top(log); rc == 0 && !d4eof(log); rc = d4skip(log, 1)) {
    if (ReadDouble(d4field(log, "EVENT_ID")) == kRaced) records.push_back(d4recNoLow(log));
  }
  FIELD4* flags = d4field(log, "ESCL_FLAGS");
  int32_t passes = 0;
  // poll with a zero timeout only checks for the stop byte; passes repeat until one is readable.
  for (pollfd wait{stop, POLLIN, 0}; poll(&wait, 1, 0) == 0;) {
    for (const long record : records) {
      LockRecordWithRetry(log, record);
      d4goLow(log, record, 1);
      const int32_t value = ReadLong(flags);
      // Shifts bind tighter than &, so the counter is raised and then masked: from 0x93F0 the
      // field goes 63 to 64, giving 0x9400, and masking leaves 0, a wrap.
      const int32_t counter = ((value >> kCounterShift) + 1) << kCounterShift & kCounterMask;
      // Bits outside the counter are written back exactly as read under the lock, so flags the
      // pages set before the lock stay.
      AssignLong(flags, (value & ~kCounterMask) | counter);
      UnlockRecords(log);
    }
    // One byte reports the first pass, so the parent posts only after every raced row has been
    // touched once; (void)! discards the result.
    if (++passes == 1) (void)!write(report, "r", 1);
  }
  (void)!write(report, &passes, sizeof passes);
  code4initUndo(&code_base);
  // _exit ends the forked child without running the exit handlers or the test framework's teardown
  // inherited from the parent.
  _exit(0);
}

TEST_F(HttpDetailsTest, ConcurrentRepliesAndServerWritesLoseNoBit) {
  int stop[2], report[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(report), 0);
  // The child never returns from RaiseCounters, so only the parent runs the code below.
  const pid_t child = fork();
  if (child == 0) RaiseCounters(demo_.database(), stop[0], report[1]);
  char ready = 0;
  // Blocks until the child's first pass is done.
  ASSERT_EQ(read(report[0], &ready, 1), 1);

  constexpr int kRepliesEach = 12;
  std::vector<std::thread> operators;
  for (const std::string* sid : {&ola_, &piet_}) {
    // One thread per session, each posting 12 replies to the raced event while the child keeps
    // writing.
    operators.emplace_back([sid] {
      for (int i = 0; i < kRepliesEach; ++i)
        PostReply(*sid, kRaced, "Text=ack+" + std::to_string(i));
    });
  }
  for (std::thread& t : operators) t.join();
  // The stop byte is sent only after both threads joined, so the counter moves during every reply.
  ASSERT_EQ(write(stop[1], "s", 1), 1);
  int32_t passes = 0;
  // Read before waitpid; the child writes the count just before it exits.
  ASSERT_EQ(read(report[0], &passes, sizeof passes), static_cast<ssize_t>(sizeof passes));
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {stop[0], stop[1], report[0], report[1]}) close(fd);

  const Tables tables(demo_.database());
  for (int i = 0; i < kRacedRows; ++i) {
    const int32_t flags = tables.Flags(902001 + i);
    // Every row must end with 0x9C00 from the replies plus exactly the child's count mod 64, so a
    // counter write lost to a page write, or reply bits lost to a counter write, shows here.
    EXPECT_EQ(flags & ~kCounterMask, 0x9C00) << "row " << i;
    EXPECT_EQ((flags & kCounterMask) >> kCounterShift, passes % 64) << "row " << i;
  }
  // 12 replies from each of the two sessions.
  EXPECT_EQ(tables.Replies(kRaced).size(), 2u * kRepliesEach);
}

}  // namespace
}  // namespace sdx
