// The event list's filter as one request reads it from the values saved in the session: the
// escalation choices, the date range, the four text filters and the profile list, with the
// summaries the list's head shows. The list page builds one per request and tests every
// examined record against it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/web_session.h"

namespace sdx {

struct EventListFilter {
  // Escalation choices: "-3" any, "-2" none, and from a list "-1" no reply, "0" open and the
  // OR of the positive flag values.
  bool any = false;
  bool none = false;
  bool open = false;
  bool no_reply = false;
  uint32_t flag_mask = 0;
  std::string escalation_summary;  // "Open, Reply Expired, Escalated"; empty when none chosen

  // From 00:00:00 of the start date to 23:59:59 of the end date, local time.
  bool dates_valid = false;
  bool start_is_today = false;
  int32_t start = 0;
  int32_t end = 0;

  // Lower-case; an empty text filters nothing.
  std::string message;
  std::string name;
  std::string status;
  std::string device;

  // Profiles: all of them, or the TECH_ID texts listed.
  bool all_profiles = true;
  std::vector<std::string> profile_ids;
  std::string profile_summary;  // "All", or the listed profiles' names joined by ", "
};

// Reads the saved filter in `saved`. `now` stands for "Today"; `profile_name` gives the name of
// a profile id (empty when unknown).
EventListFilter MakeEventListFilter(const WebSessionValues& saved, int32_t now,
                                    const std::function<std::string(double)>& profile_name);

// Reads a date written month/day/year ('\\' and '.' also separate), a year below 2003 taken
// as 2000 plus it, to the local time of `hour`:`minute`:`second` that day. False when the
// text holds no three numbers; a time beyond the 32-bit range gives -1.
bool ReadFilterDate(std::string_view text, int hour, int minute, int second, int32_t* time);

// Whether a record with these ESCL_FLAGS passes the escalation choices.
bool PassesEscalation(const EventListFilter& filter, int32_t flags);

// Whether a record of profile `tech_id` passes the profile choice.
bool PassesProfile(const EventListFilter& filter, double tech_id);

// The text of "<cv_filterdates>": "(Today) <start>", "<start> to <end>" or "All".
std::string FilterDatesText(const EventListFilter& filter);

// `time` in local time, formatted by strftime's `format` in the C locale; empty when it cannot
// be formatted.
std::string FormatLocalTime(int32_t time, const char* format);

// An identity as pages and links write it: "%.0f".
std::string IdText(double id);

// `text` with ASCII letters in lower case; other bytes as they are.
std::string LowerCase(std::string_view text);

}  // namespace sdx
