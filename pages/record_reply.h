// Recording one reply on an event: the ESCL_FLAGS change on each of its escalation records and
// the new LogResponse row. The details page and the batch replies both record through here.
// Each record is read, changed and written under its one record lock, so that two replies at
// once, or a reply while the paging server writes the row, lose no bit.
#pragma once

#include <cstdint>
#include <string>

#include "pages/page_services.h"
#include "tables/record_number_list.h"

namespace sdx {

struct Reply {
  double event_id = 0;
  double profile_id = 0;  // the replying profile
  bool close = false;
  // Whether a closing also ends the wait for a reply (0x8000) on records that escalated to
  // other profiles. The batch replies end it; the details page keeps it on records that still
  // carry 0x1000, and other programs reading LogAlarm may count on that difference.
  bool other_close_ends_wait = false;
  std::string text;  // the LogResponse text
  int32_t time = 0;  // RSP_TIME
};

// The ESCL_FLAGS of a record after `reply`; `own` when the record escalated to the replying
// profile. A record without flags is no escalation step and keeps them.
int32_t ReplyFlags(int32_t flags, bool own, const Reply& reply);

// Changes every record of `records` that can be read, in order, and then appends the reply.
// With `trace`, each record number goes to the debug window before its record is changed.
void RecordReply(const PageServices& services, const RecordNumberList& records, const Reply& reply,
                 bool trace);

}  // namespace sdx
