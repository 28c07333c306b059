// Fuzzes the batch reply form of the event list: the session id, the closing and the ticked
// rows' event ids read from the form text as the browser would send it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pages/reply_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sdx::ReplyForm form =
      sdx::ReadReplyForm(std::string_view(reinterpret_cast<const char*>(data), size));
  if (form.sid.find('&') != std::string_view::npos) __builtin_trap();
  if (!form.has_ticks && !form.event_ids.empty()) __builtin_trap();
  // Every id names an event at most once, and no event has an id of 0 or below.
  for (auto id = form.event_ids.begin(); id != form.event_ids.end(); ++id) {
    if (!(*id > 0) || std::find(id + 1, form.event_ids.end(), *id) != form.event_ids.end()) {
      __builtin_trap();
    }
  }
  return 0;
}
