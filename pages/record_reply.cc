/*
 * Applies one reply to an event. RecordReply changes each escalation record's ESCL_FLAGS through
 * ReplyFlags inside a per-record modify, then appends one response row with the event, profile,
 * time and text.
 */
#include "pages/record_reply.h"

#include "diagnostics/debug_window.h"

namespace sdx {

int32_t ReplyFlags(int32_t flags, bool own, const Reply& reply) {
  // Zero flags mark a record that is no escalation step, and it keeps them.
  if (flags == 0) return flags;
  if (own) {
    flags |= kEsclRepliedByOwn;
    if (reply.close) flags = (flags & ~kEsclWaitingForReply) | kEsclClosedByOwn;
  } else {
    flags |= kEsclRepliedByOther;
    if (reply.close) {
      if (reply.other_close_ends_wait) flags &= ~kEsclWaitingForReply;
      flags |= kEsclClosedByOther;
    }
  }
  // Whatever the reply, a record without the open bit loses the waiting bit.
  if ((flags & kEsclOpen) == 0) flags &= ~kEsclWaitingForReply;
  return flags;
}

void RecordReply(const PageServices& services, const RecordNumberList& records, const Reply& reply,
                 bool trace) {
  for (const int32_t record_number : records) {
    if (trace) WriteDebugWindow(std::to_string(record_number));
    // The tables are taken again for each record, so a pause can come between two records.
    services.Tables()->event_log.ModifyRecord(record_number, [&reply](EventRecord* record) {
      record->ESCL_FLAGS =
          ReplyFlags(record->ESCL_FLAGS, record->TECH_ID == reply.profile_id, reply);
    });
  }
  ResponseRecord response;
  response.LOG_ID = 0;
  response.EVENT_ID = reply.event_id;
  response.PROFILE_ID = reply.profile_id;
  response.RSP_TIME = reply.time;
  response.RSP_TEXT = reply.text;
  // Appended after all the records, even when the list is empty.
  services.Tables()->responses.AppendResponse(response);
}

}  // namespace sdx
