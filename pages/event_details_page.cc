/*
 * Builds the event details page for one event. After the session checks out, it finds the event's
 * LogAlarm records and takes a submitted reply while the first record still shows the event open.
 * It then collects the merged history. The template's row block between the next-row markers is
 * cut out once. The head tags are filled from the history summary and the last record, and one
 * filled row per history entry is inserted before the opening marker, in alternating colours. A
 * missing record set or missing markers writes a short message instead of the page.
 */
#include "pages/event_details_page.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "frame/html_escape.h"
#include "frame/page_output.h"
#include "frame/page_tags.h"
#include "frame/parse_long.h"
#include "pages/event_history.h"
#include "pages/event_status_line.h"
#include "pages/local_time_text.h"
#include "pages/page_text.h"
#include "pages/record_reply.h"
#include "platform/devices/device_directory.h"

namespace sdx {
namespace {

constexpr const char* kHeadTimeFormat = "%a, %b %d, %y (%H:%M)";
constexpr std::string_view kMarkerMissing =
    "<pre><cv_nextrow> or </cv_nextrow> tag not found</pre>";
// Compared with the lowered close box value, so any letter case of this word closes the event.
constexpr std::string_view kCloseValue = "closeevent";

// The reply as the operator typed it: a ticked close box's value first, then the text.
std::string ReplyText(std::string_view text, std::string_view close_box) {
  // Example: close box "CloseEvent" and text "done" give "CloseEvent, done"; with no box only the
  // text remains, with no separating comma.
  std::string reply(close_box);
  if (!close_box.empty()) reply += ", ";
  reply += text;
  return Trimmed(reply);
}

std::string DeviceName(double node_id) {
  // The buffer starts empty, so an unfilled call yields an empty name; strnlen bounds the length
  // even if no terminator was written.
  char name[80] = "";
  int status = 0;
  dbDeviceNameByID(node_id, name, sizeof(name), &status);
  return std::string(name, strnlen(name, sizeof(name)));
}

std::string ProfileName(const PageServices& services, double profile_id) {
  // Profile id 0 stands for the supervisor without a personnel lookup; an id not found in
  // personnel shows as an empty name.
  if (profile_id == 0) return "Supervisor";
  PersonRecord person;
  if (!services.Tables()->personnel.FindById(profile_id, &person)) return "";
  return person.NAME;
}

// The start a reply's response time is measured from: the escalation record it answers when
// it names one (LOG_ID), else the event's start.
int32_t ResponseBaseTime(const PageServices& services, const ResponseRecord& reply,
                         int32_t event_time) {
  // A LOG_ID of 0 or below means the reply answers the event itself.
  if (reply.LOG_ID <= 0) return event_time;
  const int32_t record_number = services.Tables()->event_log.FindByLogId(reply.LOG_ID);
  EventRecord answered;
  // A log id with no record, or a record that cannot be read, also falls back to the event start.
  if (record_number == 0 ||
      !services.Tables()->event_log.ReadByRecordNumber(record_number, &answered)) {
    return event_time;
  }
  return answered.TIME;
}

std::string HistoryRow(const PageServices& services, const std::string& row_block,
                       const HistoryEntry& entry, const char* colour, int32_t event_time) {
  // Escalation rows keep these non-breaking spaces as their response time and text cells.
  std::string status, time, response_time = "&nbsp;", response_text = "&nbsp;";
  double profile_id = 0;
  if (entry.is_reply()) {
    const ResponseRecord& reply = entry.reply;
    status = "Reply";
    time = LocalTimeText(reply.RSP_TIME, "%c");
    if (!reply.RSP_TEXT.empty()) response_text = HtmlEscape(reply.RSP_TEXT);
    profile_id = reply.PROFILE_ID;
    // The difference is taken in 64 bits so two far-apart 32-bit times cannot overflow; a reply at
    // 1000 answering a record at 700 gives 300.
    response_time =
        SpanText(int64_t{reply.RSP_TIME} - ResponseBaseTime(services, reply, event_time), "min");
  } else {
    const EventRecord& record = entry.escalation;
    status = HtmlEscape(services.Tables()->status_messages.GetTextById(record.STATUS_ID));
    if (record.ESCL_FLAGS > 0) {
      char level[48];
      // ESCL_LVL counts from zero and is shown one higher, so level 0 reads Escl Lvl:1.
      snprintf(level, sizeof(level), "&nbsp;(Escl Lvl:%d)", record.ESCL_LVL + 1);
      status += level;
    }
    // Appended: g++ 12 at -O3 reports a false overlap (-Wrestrict) for a literal plus a
    // temporary string.
    time = std::string(" ").append(LocalTimeText(record.TIME, "%c"));
    // An escalation row credits the record's technician as its profile.
    profile_id = record.TECH_ID;
  }
  // Each row starts from a fresh copy of the block, so every entry gets its own replaced tags.
  std::string row = row_block;
  ReplaceTag(&row, "<cv_color>", colour);
  ReplaceTag(&row, "<cv_status>", status);
  ReplaceTag(&row, "<cv_time>", time);
  ReplaceTag(&row, "<cv_profile>", HtmlEscape(ProfileName(services, profile_id)));
  ReplaceTag(&row, "<cv_responsetime>", response_time);
  ReplaceTag(&row, "<cv_responsetext>", response_text);
  return row;
}

// Records the reply on every record of the event and in LogResponse, unless nothing was typed
// or ticked.
void TakeReply(const PageServices& services, const RecordNumberList& records, double event_id,
               double profile_id, std::string_view text, std::string_view close_box) {
  Reply reply;
  reply.text = ReplyText(text, close_box);
  // When nothing was typed or ticked, the records are left untouched.
  if (reply.text.empty()) return;
  reply.event_id = event_id;
  reply.profile_id = profile_id;
  // Only this one value closes the event; any other ticked value is just put in front of the text.
  reply.close = Lowered(close_box) == kCloseValue;
  reply.time = services.clock->Now();
  RecordReply(services, records, reply, false);
}

}  // namespace

void EventDetails(HttpServerContext& context, const PageServices& services, std::string_view sid,
                  std::string_view event_id_text, std::string_view text,
                  std::string_view page_button, std::string_view close_box) {
  BeginPage(context);
  const std::shared_ptr<WebSession> session = services.sessions->ValidateSession(context, sid);
  if (session == nullptr) return;
  const WebSessionValues values = session->Values();
  const int32_t event_number = ParseLong(event_id_text);
  // The tables take event ids as doubles, so the parsed 32-bit number is widened.
  const double event_id = static_cast<double>(event_number);

  RecordNumberList records;
  services.Tables()->event_log.FindByEventId(event_id, &records);
  if (records.empty()) {
    char message[96];
    // The id is shown as an unsigned 32-bit number, so -1 prints as 4294967295.
    snprintf(message, sizeof(message), "Unable to find any records for this event id: %lu<br>",
             static_cast<unsigned long>(static_cast<uint32_t>(event_number)));
    WriteText(context, message);
    return;
  }
  EventRecord first;
  // A reply is taken only while the first record carries neither closed flag; a first record that
  // cannot be read counts as not open.
  const bool open = services.Tables()->event_log.ReadByRecordNumber(records.front(), &first) &&
                    (first.ESCL_FLAGS & (kEsclClosedByOwn | kEsclClosedByOther)) == 0;
  if (!page_button.empty() && open) {
    // This runs before the history is collected, so the reply just taken already shows on this
    // page.
    TakeReply(services, records, event_id, values.ProfileId, text, close_box);
  }

  EventSummary summary;
  const HistoryList history = CollectHistory(services, records, event_id, &summary);

  const std::string page_template = services.templates->GetTemplateText(kDetailsTemplate);
  // Markers are searched in a lowered copy so any letter case matches; the positions found there
  // are then cut from the original template.
  const std::string lower = Lowered(page_template);
  const size_t open_tag = lower.find(kNextRowTag);
  // The end marker is looked for only after the opening one.
  const size_t close_tag = open_tag == std::string::npos
                               ? std::string::npos
                               : lower.find(kNextRowEndTag, open_tag + kNextRowTag.size());
  if (close_tag == std::string::npos) {
    WriteText(context, kMarkerMissing);
    return;
  }
  // Example: an opening marker at 10 that is 12 long gives row_start 22. The block runs from 22 to
  // the end marker, and the page keeps everything through the opening marker plus what follows the
  // end marker.
  const size_t row_start = open_tag + kNextRowTag.size();
  const std::string row_block = page_template.substr(row_start, close_tag - row_start);
  std::string page =
      page_template.substr(0, row_start) + page_template.substr(close_tag + kNextRowEndTag.size());

  // Head fields come from the last record in list order, all zero when that record could not be
  // read.
  const EventRecord& last = summary.last;
  AlarmRecord alarm;
  const bool alarm_found = services.Tables()->alarms.FindById(last.ALARM_ID, &alarm);
  // The closing reply's time lets the status line tell how the event ended relative to its start
  // and the current time.
  const int32_t closing_time = services.Tables()->responses.GetClosingReplyTime(event_id);
  ReplaceTag(&page, "<cv_date>", LocalTimeText(summary.event_time, kHeadTimeFormat));
  ReplaceTag(
      &page, "<cv_esclstatus>",
      EventStatusLine(summary.all_flags, summary.event_time, closing_time, services.clock->Now()));
  ReplaceTag(&page, "<cv_eventname>", alarm_found ? HtmlEscape(alarm.NAME) : "");
  // The id is echoed as the request sent it, escaped, not as parsed.
  ReplaceTag(&page, "<cv_eventid>", HtmlEscape(event_id_text));
  ReplaceTag(&page, "<cv_sessionid>", HtmlEscape(sid));
  ReplaceTag(&page, "<cv_device>", HtmlEscape(DeviceName(last.NODE_ID)));
  ReplaceTag(&page, "<cv_message>",
             HtmlEscape(services.Tables()->messages.GetTextById(last.MSG_ID)));
  ReplaceTag(&page, "<cv_name>", HtmlEscape(values.Name));

  // A template that writes the opening marker in capitals has no exact one left: its rows then
  // stand at the very start of the page.
  size_t insert_at = page.find(kNextRowTag);
  if (insert_at == std::string::npos) insert_at = 0;
  // Rows alternate, starting with white.
  bool white = true;
  for (const HistoryEntry& entry : history) {
    const std::string row =
        HistoryRow(services, row_block, entry, white ? "#FFFFFF" : "#C3D3E4", summary.event_time);
    page.insert(insert_at, row);
    // Moving past each inserted row keeps the rows in history order.
    insert_at += row.size();
    white = !white;
  }
  WriteText(context, page);
}

}  // namespace sdx
