/*
 * Collects one event's history. Each readable LogAlarm record becomes an escalation entry and
 * updates the summary. Each readable LogResponse reply then becomes a reply entry with trimmed
 * text, and the merged list is stable-sorted by time.
 */
#include "pages/event_history.h"

#include <algorithm>

#include "pages/page_text.h"

namespace sdx {
HistoryList CollectHistory(const PageServices& services, const RecordNumberList& records,
                           double event_id, EventSummary* summary) {
  HistoryList history;
  for (const int32_t record_number : records) {
    EventRecord record;
    const bool read = services.Tables()->event_log.ReadByRecordNumber(record_number, &record);
    // Set before the read check, so an unreadable final record leaves `last` all zero even after
    // earlier reads, while event_time and all_flags keep what readable records gave.
    summary->last = read ? record : EventRecord{};
    if (!read) continue;
    summary->all_flags |= record.ESCL_FLAGS;
    // A record with flags dates the event by ORIG_TIME, an unflagged one by its own TIME.
    summary->event_time = record.ESCL_FLAGS != 0 ? record.ORIG_TIME : record.TIME;
    HistoryEntry entry;
    entry.record_number = record_number;
    entry.time = record.TIME;
    entry.escalation = record;
    history.push_back(std::move(entry));
  }

  RecordNumberList replies;
  services.Tables()->responses.FindByEventId(event_id, &replies);
  for (const int32_t record_number : replies) {
    ResponseRecord reply;
    if (!services.Tables()->responses.ReadByRecordNumber(record_number, &reply)) continue;
    HistoryEntry entry;
    entry.record_number = record_number;
    entry.time = reply.RSP_TIME;
    entry.reply = std::move(reply);
    // Trimmed here, so an empty check on RSP_TEXT later sees only whitespace as empty.
    entry.reply.RSP_TEXT = Trimmed(entry.reply.RSP_TEXT);
    history.push_back(std::move(entry));
  }
  SortByTime(&history);
  return history;
}

void SortByTime(HistoryList* history) {
  std::stable_sort(history->begin(), history->end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; });
}

}  // namespace sdx
