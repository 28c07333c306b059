// Fuzzes the event list's reading of a filter: the profile and escalation id lists, the date
// range with "Today", and the record tests built from them; also the details page's reading of
// an event id. The input holds the eight text filter values, one per line, in the order of
// FieldOrder below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frame/parse_long.h"
#include "pages/event_list_filter.h"
#include "sessions/web_session.h"

namespace {

// 12 December 2026, about noon UTC: "Today" of every run, so that a finding replays.
constexpr int32_t kNow = 1796990400;

std::string sdx::WebSessionValues::*const kFieldOrder[] = {
    &sdx::WebSessionValues::ProfileIds,   &sdx::WebSessionValues::EscalationFlagIds,
    &sdx::WebSessionValues::StartDate,    &sdx::WebSessionValues::EndDate,
    &sdx::WebSessionValues::MsgFilter,    &sdx::WebSessionValues::NameFilter,
    &sdx::WebSessionValues::StatusFilter, &sdx::WebSessionValues::DeviceFilter};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  sdx::WebSessionValues saved;
  for (std::string sdx::WebSessionValues::*field : kFieldOrder) {
    const size_t end = input.find('\n');
    saved.*field = std::string(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  const sdx::EventListFilter filter =
      sdx::MakeEventListFilter(saved, kNow, [](double id) { return "profile " + sdx::IdText(id); });
  sdx::FilterDatesText(filter);
  if (filter.any && filter.none) __builtin_trap();
  if (filter.all_profiles != filter.profile_ids.empty()) __builtin_trap();

  for (int32_t flags : {0, 0x1000, 0x1400, 0x3400, 0x9000, -1}) {
    const bool passes = sdx::PassesEscalation(filter, flags);
    if (filter.any && !filter.none && !passes) __builtin_trap();
  }
  for (const std::string& id : filter.profile_ids)
    sdx::PassesProfile(filter, std::atof(id.c_str()));
  sdx::PassesProfile(filter, 0);

  int32_t time = 0;
  sdx::ReadFilterDate(saved.StartDate, 23, 59, 59, &time);
  sdx::ParseLong(saved.ProfileIds);
  return 0;
}
