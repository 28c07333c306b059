// The overall status of one event as the details page heads it: open or closed, replied or
// not, how long it has run, and the timer and escalation-end marks, all from the OR of the
// ESCL_FLAGS of the event's records.
#pragma once

#include <cstdint>
#include <string>

namespace sdx {

// A span of seconds as "%d days, %d hrs, <minutes>" parts, split with truncating division:
// `minute_word` is "mins" in the status line and "min" in a reply's response time. Taken in 64
// bits, so that two 32-bit times of any distance give their true span.
std::string SpanText(int64_t seconds, const char* minute_word);

// The status line of an event whose records' flags OR to `all_flags`, with `event_time` its
// start, `closing_time` the time of its closing reply (0 when none) and `now` the current time.
std::string EventStatusLine(int32_t all_flags, int32_t event_time, int32_t closing_time,
                            int32_t now);

}  // namespace sdx
