/*
 * Caches, for one request, the texts of event list cells and their filter verdicts. On a miss each
 * lookup loads the text once, tests it against the matching lower-case filter text and keeps both.
 * Date cells are cached by minute only where SteadyMinute shows the whole minute formats alike.
 * Clear empties every map after the tables reopen.
 */
#include "pages/event_list_lookups.h"

#include <ctime>

#include "platform/devices/device_directory.h"
#include "tables/event_log_table.h"

namespace sdx {
namespace {

constexpr unsigned kDeviceNameSize = 80;
constexpr const char* kDateFormat = "%a, %b %d, %y (%H:%M)";

// An empty needle passes everything; otherwise the lower-cased text must contain it, so the needle
// must already be lower case, as the filter keeps it.
bool Holds(const std::string& text, std::string_view needle) {
  return needle.empty() || LowerCase(text).find(needle) != std::string::npos;
}

// Whether every second of `minute` (since the epoch) has one local offset of whole minutes, so
// that all of them show the same local minute. Offsets never change twice within a minute.
bool SteadyMinute(int64_t minute) {
  const time_t first = static_cast<time_t>(minute * 60);
  const time_t last = first + 59;
  std::tm at_first{};
  std::tm at_last{};
  return localtime_r(&first, &at_first) != nullptr && localtime_r(&last, &at_last) != nullptr &&
         at_first.tm_gmtoff == at_last.tm_gmtoff && at_first.tm_gmtoff % 60 == 0;
}

}  // namespace

EventListLookups::EventListLookups(const PageServices& services, const EventListFilter& filter)
    : services_(services), filter_(filter) {}

template <typename Load>
const EventListLookups::Text& EventListLookups::Find(TextMap* map, double id,
                                                     std::string_view needle, Load load) {
  const auto found = map->find(id);
  if (found != map->end()) return found->second;
  // Emptying the whole map keeps its size bounded, but it also drops entries returned earlier,
  // which is why a result lasts only until the next call.
  if (map->size() >= kMaxEntries) map->clear();
  Text entry;
  entry.text = load();
  entry.passes = Holds(entry.text, needle);
  return map->emplace(id, std::move(entry)).first->second;
}

const EventListLookups::Text& EventListLookups::Status(double id) {
  return Find(&statuses_, id, filter_.status,
              [&] { return services_.Tables()->status_messages.GetTextById(id); });
}

const EventListLookups::Text& EventListLookups::Message(double id) {
  return Find(&messages_, id, filter_.message,
              [&] { return services_.Tables()->messages.GetTextById(id); });
}

const EventListLookups::Text& EventListLookups::Device(double id) {
  return Find(&devices_, id, filter_.device, [id] {
    // Zero-filled so that the text is empty if the call writes no name.
    char device[kDeviceNameSize] = {};
    int status = 0;
    dbDeviceNameByID(id, device, kDeviceNameSize, &status);
    return std::string(device);
  });
}

const std::string& EventListLookups::Profile(double id) {
  return Find(&profiles_, id, {}, [&] { return services_.Tables()->personnel.GetNameById(id); })
      .text;
}

const std::string& EventListLookups::EscalationStatus(int32_t flags) {
  return Find(&escalations_, flags, {},
              [flags] {
                std::string text = EventLogTable::EscalationStatusText(flags);
                return text.empty() ? std::string("n/a") : text;
              })
      .text;
}

bool EventListLookups::AlarmPasses(double id) {
  // Only the verdict is kept: the name is not shown.
  const auto found = alarms_.find(id);
  if (found != alarms_.end()) return found->second.passes;
  if (alarms_.size() >= kMaxEntries) alarms_.clear();
  AlarmRecord alarm;
  // An id with no alarm fails whatever the name filter holds.
  const bool passes =
      services_.Tables()->alarms.FindById(id, &alarm) && Holds(alarm.NAME, filter_.name);
  alarms_[id].passes = passes;
  return passes;
}

const std::string& EventListLookups::Date(int32_t time) {
  // Rounds down to the minute in 64 bits, so subtracting 59 cannot overflow near the bottom of the
  // 32-bit range: -1 gives (-60)/60 = -1 and -61 gives (-120)/60 = -2, the minutes holding those
  // seconds.
  const int64_t minute = time >= 0 ? time / 60 : (static_cast<int64_t>(time) - 59) / 60;
  const auto found = dates_.find(minute);
  if (found != dates_.end()) return found->second;
  if (!SteadyMinute(minute)) {
    // A minute with an offset change or a part-minute offset is formatted on every call into
    // date_, which the next such call overwrites.
    date_ = FormatLocalTime(time, kDateFormat);
    return date_;
  }
  if (dates_.size() >= kMaxEntries) dates_.clear();
  return dates_.emplace(minute, FormatLocalTime(time, kDateFormat)).first->second;
}

void EventListLookups::Clear() {
  statuses_.clear();
  messages_.clear();
  devices_.clear();
  profiles_.clear();
  alarms_.clear();
  escalations_.clear();
  dates_.clear();
}

}  // namespace sdx
