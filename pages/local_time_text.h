// Times of the tables (seconds since 1970) as the pages show them: in the process's local time
// zone, formatted in the C locale whatever locale the hosting process has set, so that "%c" and
// the day and month names read the same on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace sdx {

// `time` formatted with the strftime `format`; empty when the time cannot be converted.
std::string LocalTimeText(int32_t time, const char* format);

}  // namespace sdx
