// localtime() and gmtime() for every library in sdxhost, one result buffer per thread. civetweb
// (as Debian builds it) stamps its access-log lines with localtime() on the worker threads, and
// glibc's versions share one static buffer, so two requests logged at once could swap or mix
// their times. Defined in the program, these take the place of glibc's for civetweb's calls.
#include <time.h>

extern "C" struct tm* localtime(const time_t* seconds) {
  thread_local struct tm result;
  return localtime_r(seconds, &result);
}

extern "C" struct tm* gmtime(const time_t* seconds) {
  thread_local struct tm result;
  return gmtime_r(seconds, &result);
}
