// EventListLookups: the id-to-text lookups of one event list request (status, message, device,
// profile and alarm name), its escalation status and date cells, each made once per distinct
// id, flags or minute. The rows of a list name the same few statuses, messages, devices and
// profiles over and over, and every table lookup is an index seek under its table's lock. The
// list page makes one per request; nothing outlives the request.
//
// A text an administrator changes while a page is being written keeps the value it had when
// first looked up for the rest of that page; the next page reads it anew. Each cache is emptied
// when it passes kMaxEntries, so memory stays flat however many rows a page has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pages/event_list_filter.h"
#include "pages/page_services.h"

namespace sdx {

class EventListLookups {
 public:
  // A looked-up text and whether it holds its text filter (always when the filter is empty).
  struct Text {
    std::string text;
    bool passes = true;
  };

  // `services` and `filter` outlive this.
  EventListLookups(const PageServices& services, const EventListFilter& filter);

  // Each result stays valid until the next call on this object.
  const Text& Status(double id);
  const Text& Message(double id);
  const Text& Device(double id);
  const std::string& Profile(double id);
  // The escalation status cell of ESCL_FLAGS `flags`; "n/a" for none.
  const std::string& EscalationStatus(int32_t flags);
  // Whether an alarm has that id and its name holds the name filter.
  bool AlarmPasses(double id);
  // The date cell of `time`: "%a, %b %d, %y (%H:%M)" in local time.
  const std::string& Date(int32_t time);

  // Forgets every text: the tables have been closed and reopened.
  void Clear();

 private:
  using TextMap = std::unordered_map<double, Text>;

  static constexpr size_t kMaxEntries = 4096;

  template <typename Load>
  const Text& Find(TextMap* map, double id, std::string_view needle, Load load);

  const PageServices& services_;
  const EventListFilter& filter_;
  TextMap statuses_;
  TextMap messages_;
  TextMap devices_;
  TextMap profiles_;
  TextMap alarms_;
  TextMap escalations_;
  // By minute since the epoch; only minutes the local offset stays whole and unchanged through.
  std::unordered_map<int64_t, std::string> dates_;
  std::string date_;  // the last date formatted outside dates_
};

}  // namespace sdx
