// The batch reply form of the event list as EventAddReplyPage reads it: the session id, whether
// the operator asked for a closing, and the event ids of the ticked rows. Kept apart from the
// page so that the reading can be tested and fuzzed without a session or tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sdx {

struct ReplyForm {
  std::string sid;                // the first field's value, lower-cased
  bool close = false;             // "close" anywhere in the form
  bool has_ticks = false;         // "chk" anywhere in the form
  std::vector<double> event_ids;  // distinct, all above 0, in the order first met
};

// Reads the list form's fields as the browser sent them, undecoded: the session id first, then
// "chk<row>=<event id>" per ticked row. The form is read without regard to case.
ReplyForm ReadReplyForm(std::string_view raw_text);

}  // namespace sdx
