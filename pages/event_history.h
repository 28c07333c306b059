// The history of one event on the details page: its escalation records (LogAlarm) and the
// replies given to it (LogResponse), merged in time order, and what the records tell the
// page's head. Built per request from the tables and dropped with it.
#pragma once

#include <cstdint>
#include <vector>

#include "pages/page_services.h"
#include "tables/event_log_table.h"
#include "tables/record_number_list.h"
#include "tables/response_table.h"

namespace sdx {

// One line of the history: an escalation record (reply all zero) or a reply (escalation all
// zero). An entry is a reply exactly when its reply's EVENT_ID is not 0.
struct HistoryEntry {
  int32_t record_number = 0;  // in LogAlarm or LogResponse
  int32_t time = 0;           // TIME of a record, RSP_TIME of a reply; the sort key
  ResponseRecord reply;       // its text trimmed at both ends
  EventRecord escalation;

  bool is_reply() const { return reply.EVENT_ID != 0; }
};

using HistoryList = std::vector<HistoryEntry>;

// What the event's escalation records give the head.
struct EventSummary {
  EventRecord last;        // the last record of the list; all zero when it cannot be read
  int32_t event_time = 0;  // of the last record that can be read: ORIG_TIME, or TIME when it
                           // has no flags
  int32_t all_flags = 0;   // the OR of the ESCL_FLAGS of every record read
};

// The readable records of `records` (the event's LogAlarm rows in T_EVENT order) and the
// readable replies to `event_id`, sorted by SortByTime.
HistoryList CollectHistory(const PageServices& services, const RecordNumberList& records,
                           double event_id, EventSummary* summary);

// Sorts ascending by time; entries with equal times keep their order, which puts escalation
// records (collected first) before replies.
void SortByTime(HistoryList* history);

}  // namespace sdx
