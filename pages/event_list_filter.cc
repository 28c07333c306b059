/*
 * Turns a session's saved filter values into an EventListFilter for the event list and tests
 * records against it. MakeEventListFilter resolves the date range, with Today meaning the current
 * local day. It lowers the text filters, reads the profile list and the escalation choices, and
 * builds a readable summary of each. PassesEscalation and PassesProfile then check one record's
 * flags and technician against the built filter. Dates are written in the C locale and read as
 * local time.
 */
#include "pages/event_list_filter.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "tables/event_log_table.h"

namespace sdx {
namespace {

constexpr std::string_view kToday = "Today";
constexpr std::string_view kAll = "All";

// Dates in the head are English whatever locale the hosting process runs in.
locale_t CLocale() {
  // Built once on first use and kept for the life of the process.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

// atof gives 0 for text that is not a number, which callers read as Open or as All.
double ReadNumber(std::string_view text) { return std::atof(std::string(text).c_str()); }

// The non-empty pieces of `text` between commas, in order.
std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    // Empty pieces are dropped: ",5,,7," gives "5" and "7".
    if (comma > start) pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

void ReadEscalationChoices(std::string_view ids, EventListFilter* filter) {
  std::vector<std::string_view> words;
  // Any and None count only as the whole value; in "-3,1" each piece is read alone, and -3 chooses
  // nothing there.
  if (ids == "-3") {
    filter->any = true;
    words.push_back("Any");
  } else if (ids == "-2") {
    filter->none = true;
    words.push_back("None");
  } else {
    for (std::string_view piece : Pieces(ids)) {
      // Fractions are cut toward zero: "1.9" counts as 1, "0.5" as Open and "-1.5" as NoReply.
      const double value = std::trunc(ReadNumber(piece));
      // A value too large for a double ("1e999") has no low bits to keep; like one below -1,
      // it chooses nothing.
      if (std::isinf(value)) continue;
      if (value >= 1) {
        // Values past 32 bits keep their low bits, as the unsigned mask would.
        filter->flag_mask |= static_cast<uint32_t>(std::fmod(value, 4294967296.0));
      } else if (value == -1) {
        // Checking before setting keeps a repeated -1 from listing NoReply twice.
        if (!filter->no_reply) words.push_back("NoReply");
        filter->no_reply = true;
      } else if (value == 0) {  // also a piece that is not a number
        if (!filter->open) words.push_back("Open");
        filter->open = true;
      }
    }
  }
  std::string summary;
  for (std::string_view word : words) {
    if (!summary.empty()) summary += ", ";
    summary += word;
  }
  // The flag bits' own text follows the pseudo-state words, after a comma when there are both.
  const std::string flags =
      EventLogTable::EscalationStatusText(static_cast<int32_t>(filter->flag_mask));
  if (!flags.empty()) {
    if (!summary.empty()) summary += ", ";
    summary += flags;
  }
  filter->escalation_summary = std::move(summary);
}

void ReadDates(const WebSessionValues& saved, int32_t now, EventListFilter* filter) {
  std::string start = saved.StartDate;
  std::string end = saved.EndDate;
  // Today is the current local date in the month/day/year form that ReadFilterDate reads.
  const std::string today = FormatLocalTime(now, "%m/%d/%Y");
  if (start == kToday) {
    filter->start_is_today = true;
    start = today;
  }
  if (end == kToday) end = today;
  // The start is the first second of its day and the end the last, so a one-day range covers the
  // whole day; both must read for dates_valid.
  filter->dates_valid = ReadFilterDate(start, 0, 0, 0, &filter->start) &&
                        ReadFilterDate(end, 23, 59, 59, &filter->end);
}

void ReadProfiles(std::string_view ids, const std::function<std::string(double)>& profile_name,
                  EventListFilter* filter) {
  // Only the first value decides "All": "0,5" lists every profile.
  if (ReadNumber(ids) <= 0) {
    filter->profile_summary = kAll;
    return;
  }
  filter->all_profiles = false;
  std::string summary;
  for (std::string_view piece : Pieces(ids)) {
    filter->profile_ids.emplace_back(piece);
    summary += profile_name(ReadNumber(piece));
    summary += ", ";
  }
  // Cuts at the last comma, the one appended after the final name: "Ann, Bob, " becomes "Ann,
  // Bob".
  summary.resize(summary.rfind(','));
  filter->profile_summary = std::move(summary);
}

}  // namespace

std::string FormatLocalTime(int32_t time, const char* format) {
  const time_t t = time;
  std::tm local{};
  char text[64] = "";
  if (localtime_r(&t, &local) == nullptr ||
      strftime_l(text, sizeof text, format, &local, CLocale()) == 0) {
    return "";
  }
  return text;
}

std::string IdText(double id) {
  char text[320];  // room for every double written without decimals
  std::snprintf(text, sizeof text, "%.0f", id);
  return text;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters change; other bytes are kept as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

bool ReadFilterDate(std::string_view text, int hour, int minute, int second, int32_t* time) {
  std::string date(text);
  for (char& c : date) {
    // Backslashes and dots also separate the parts, so m.d.y and m\d\y read like m/d/y.
    if (c == '\\' || c == '.') c = '/';
  }
  unsigned month = 0, day = 0, year = 0;
  if (std::sscanf(date.c_str(), "%u/%u/%u", &month, &day, &year) != 3) return false;
  // A short year is taken as this century: 5 becomes 2005.
  if (year < 2003) year += 2000;
  *time = -1;
  // Far beyond any 32-bit time; kept out of the calendar's int fields.
  constexpr unsigned kLimit = 1000000;
  // Out-of-range parts still count as a read date, with the time left at -1.
  if (month > kLimit || day > kLimit || year > kLimit) return true;
  std::tm local{};
  local.tm_year = static_cast<int>(year) - 1900;
  local.tm_mon = static_cast<int>(month) - 1;
  local.tm_mday = static_cast<int>(day);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;  // daylight saving as the zone has it on that day
  // mktime normalises overflowing fields, so day 32 of month 1 rolls into the next month; a result
  // outside 32 bits leaves the time at -1.
  const time_t seconds = mktime(&local);
  if (seconds >= std::numeric_limits<int32_t>::min() &&
      seconds <= std::numeric_limits<int32_t>::max()) {
    *time = static_cast<int32_t>(seconds);
  }
  return true;
}

EventListFilter MakeEventListFilter(const WebSessionValues& saved, int32_t now,
                                    const std::function<std::string(double)>& profile_name) {
  EventListFilter filter;
  ReadDates(saved, now, &filter);
  filter.message = LowerCase(saved.MsgFilter);
  filter.name = LowerCase(saved.NameFilter);
  filter.status = LowerCase(saved.StatusFilter);
  filter.device = LowerCase(saved.DeviceFilter);
  ReadProfiles(saved.ProfileIds, profile_name, &filter);
  ReadEscalationChoices(saved.EscalationFlagIds, &filter);
  return filter;
}

bool PassesEscalation(const EventListFilter& filter, int32_t flags) {
  // None passes only records with no flags at all.
  if (filter.none && flags != 0) return false;
  if (filter.any) return true;
  // With a mask, a record needs at least one of its bits: mask 5 passes flags 4 but not flags 2.
  if (filter.flag_mask != 0 && (static_cast<uint32_t>(flags) & filter.flag_mask) == 0) {
    return false;
  }
  // The chosen states combine: Open with NoReply passes only open, unclosed records with no reply
  // flag.
  if (filter.open &&
      ((flags & kEsclOpen) == 0 || (flags & (kEsclClosedByOwn | kEsclClosedByOther)) != 0)) {
    return false;
  }
  if (filter.no_reply && (flags & (kEsclRepliedByOwn | kEsclRepliedByOther)) != 0) return false;
  return true;
}

bool PassesProfile(const EventListFilter& filter, double tech_id) {
  if (filter.all_profiles) return true;
  // The technician id is compared as its whole-number text, so 12.0 matches a saved "12", but a
  // saved "012" never matches.
  const std::string text = IdText(tech_id);
  for (const std::string& id : filter.profile_ids) {
    if (id == text) return true;
  }
  return false;
}

std::string FilterDatesText(const EventListFilter& filter) {
  // Dates that did not read show as All.
  if (!filter.dates_valid) return std::string(kAll);
  constexpr const char* kFormat = "%a, %b %d, %Y";
  // A start of Today shows only that day, with (Today) in front.
  if (filter.start_is_today) return "(Today) " + FormatLocalTime(filter.start, kFormat);
  return FormatLocalTime(filter.start, kFormat) + " to " + FormatLocalTime(filter.end, kFormat);
}

}  // namespace sdx
