#include "pages/event_reply_page.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame/html_escape.h"
#include "frame/page_output.h"
#include "pages/page_text.h"
#include "pages/record_reply.h"

namespace sdx {
namespace {

// The session id: the value of the first field, whatever its name.
std::string_view FirstFieldValue(std::string_view text) {
  std::string_view field = text.substr(0, text.find('&'));
  const size_t equals = field.find('=');
  return equals == std::string_view::npos ? field : field.substr(equals + 1);
}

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

void EventAddReplyPage(HttpServerContext& context, const PageServices& services,
                       std::string_view raw_text) {
  const std::string text = Lowered(raw_text);
  const bool close = text.find("close") != std::string::npos;
  BeginPage(context);
  const std::string sid(FirstFieldValue(text));
  const std::shared_ptr<WebSession> session = services.sessions->ValidateSession(context, sid);
  if (session == nullptr) return;

  if (text.find("chk") != std::string::npos) {
    const std::vector<double> ids = TickedEventIds(text);
    WriteText(context, "Processing events...<br>");
    const double profile_id = session->Get(&WebSessionValues::ProfileId);
    for (const double id : ids) ReplyToEvent(services, profile_id, id, close);
  }
  WriteText(context,
            "<html><body onload='document.myform.submit();'><form name='myform' target='_self' "
            "method='post' action='sdxremote.dll?'><input type=hidden Name=MFCIsapiCommand "
            "Value=EventList><input type=hidden Name=SId Value=" +
                HtmlEscape(sid) + "></form></body></html>");
}

void ReplyToEvent(const PageServices& services, double profile_id, double event_id, bool close) {
  RecordNumberList records;
  services.Tables()->event_log.FindByEventId(event_id, &records);
  if (records.empty()) return;
  EventRecord first;
  if (services.Tables()->event_log.ReadByRecordNumber(records.front(), &first) &&
      (first.ESCL_FLAGS & (kEsclClosedByOwn | kEsclClosedByOther)) != 0) {
    return;
  }
  Reply reply;
  reply.event_id = event_id;
  reply.profile_id = profile_id;
  reply.close = close;
  reply.other_close_ends_wait = true;
  reply.text = close ? "Close" : "Acknowledged";
  reply.time = services.clock->Now();
  RecordReply(services, records, reply, true);
}

}  // namespace sdx
