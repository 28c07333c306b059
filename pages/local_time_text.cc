/*
 * Formats table times in local time with a C locale that is built once, so "%c" and the day and
 * month names ignore the process locale.
 */
#include "pages/local_time_text.h"

#include <locale.h>
#include <time.h>

namespace sdx {
namespace {

locale_t CLocale() {
  // Created on first use and kept for the life of the process; initialising a function-local
  // static is thread-safe.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

}  // namespace

std::string LocalTimeText(int32_t time, const char* format) {
  const time_t seconds = time;
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return "";
  char text[128];
  // strftime_l returns 0 when the result would not fit in 128 bytes, so such a time gives an empty
  // string.
  const size_t length = strftime_l(text, sizeof(text), format, &local, CLocale());
  return std::string(text, length);
}

}  // namespace sdx
