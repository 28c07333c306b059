/*
 * Builds the status line the details page heads an event with. EventStatusLine chooses the open,
 * closed and reply wording from the OR of the records' flags, then adds the running time, which
 * SpanText spells out as days, hours and minutes.
 */
#include "pages/event_status_line.h"

#include <cstdio>

#include "pages/local_time_text.h"
#include "tables/event_log_table.h"

namespace sdx {

std::string SpanText(int64_t seconds, const char* minute_word) {
  const long long days = seconds / 86400;
  const long long hours = seconds / 3600 - 24 * days;
  // Minutes are taken within the hour from whole-minute and whole-hour counts, so 7559 seconds
  // give 125 - 60 * 2 = 5 minutes; the leftover seconds are dropped.
  const long long minutes = seconds / 60 - 60 * (seconds / 3600);
  char text[96];
  snprintf(text, sizeof(text), "%lld days, %lld hrs, %lld %s", days, hours, minutes, minute_word);
  return text;
}

std::string EventStatusLine(int32_t all_flags, int32_t event_time, int32_t closing_time,
                            int32_t now) {
  const bool replied = (all_flags & (kEsclRepliedByOwn | kEsclRepliedByOther)) != 0;
  std::string line;
  if ((all_flags & kEsclOpen) != 0) {
    int32_t end_time = now;
    if ((all_flags & (kEsclClosedByOwn | kEsclClosedByOther)) != 0) {
      line = "Closed on " + LocalTimeText(closing_time, "%a, %b %d, %y (%H:%M)");
      // A closing with no recorded time (0) lets the span run to now instead of from time 0,
      // though the date shown is still time 0's.
      if (closing_time != 0) end_time = closing_time;
    } else {
      line = "Open, ";
      if (!replied) line += "No reply exist";
    }
    line += ", Time: " + SpanText(int64_t{end_time} - event_time, "mins");
  } else {
    line = replied ? "Reply Exist" : "No reply exist";
  }
  if ((all_flags & kEsclCloseTimerExpired) != 0) line += " (Exceeded Close Time)";
  if ((all_flags & kEsclFinalEscalation) != 0) line += " (End)";
  return line;
}

}  // namespace sdx
