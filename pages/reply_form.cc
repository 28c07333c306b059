#include "pages/reply_form.h"

#include <algorithm>
#include <cstdlib>

#include "pages/page_text.h"

namespace sdx {
namespace {

// The distinct event ids of the ticked rows, in the order first met. `text` is the lower-cased
// raw text and holds "chk".
std::vector<double> TickedEventIds(const std::string& text) {
  std::string ticked = text.substr(text.find("chk"));
  constexpr std::string_view kCloseField = "close=close";
  for (size_t at = ticked.find(kCloseField); at != std::string::npos;
       at = ticked.find(kCloseField, at)) {
    ticked.erase(at, kCloseField.size());
  }
  // Check box names and event ids hold none of these; the first field after the check boxes
  // that does, or the first URL-encoded byte, ends them.
  ticked.resize(std::min(ticked.size(), ticked.find_first_of("%reply")));

  std::vector<double> ids;
  size_t start = 0;
  while (start <= ticked.size()) {
    const size_t end = std::min(ticked.size(), ticked.find_first_of("=&", start));
    const std::string piece = ticked.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece.find("chk") != std::string::npos) continue;
    const double id = std::atof(piece.c_str());
    // A piece that is no number reads as 0; no event has an id of 0 or below.
    if (!(id > 0)) continue;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

}  // namespace

ReplyForm ReadReplyForm(std::string_view raw_text) {
  const std::string text = Lowered(raw_text);
  ReplyForm form;
  form.sid = std::string(FirstFieldValue(text));
  form.close = text.find("close") != std::string::npos;
  form.has_ticks = text.find("chk") != std::string::npos;
  if (form.has_ticks) form.event_ids = TickedEventIds(text);
  return form;
}

}  // namespace sdx
