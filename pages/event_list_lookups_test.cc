#include "pages/event_list_lookups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace sdx {
namespace {

constexpr const char* kDateFormat = "%a, %b %d, %y (%H:%M)";

// A cached date cell must read as the uncached one in every zone, also next to offset changes
// and with offsets that are not whole minutes, whatever order the times come in.
TEST(EventListLookupsTest, DatesMatchUncachedFormatting) {
  const char* kZones[] = {
      "UTC0",
      "CET-1CEST,M3.5.0,M10.5.0/3",  // clocks jump at 02:00 and 03:00 local
      "LST-5:45",
      "MMT0:44:30",  // an offset with seconds: no minute of it may be cached
  };
  // Around the spring and autumn changes of 2024 in the zone above, and the ends of the range.
  const int32_t kCentres[] = {1711846800, 1729990800, 0, -2147483647 + 4000, 2147483647 - 4000};
  PageServices services;
  EventListFilter filter;
  for (const char* zone : kZones) {
    setenv("TZ", zone, 1);
    tzset();
    EventListLookups lookups(services, filter);
    for (const int32_t centre : kCentres) {
      for (int32_t step : {1, -13}) {
        for (int32_t offset = -4000; offset <= 4000; offset += 1) {
          const int32_t time = centre + offset * step % 3700;
          EXPECT_EQ(lookups.Date(time), FormatLocalTime(time, kDateFormat)) << zone << " " << time;
        }
      }
    }
  }
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace
}  // namespace sdx
