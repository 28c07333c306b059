/*
 * Handles the event list's reply form. After validating the session, it replies to each ticked
 * event as the session's profile. It then writes a page whose form submits itself to EventList
 * with the same SId, which returns the browser to the list. ReplyToEvent records a close or an
 * acknowledgement for one event across all of its records.
 */
#include "pages/event_reply_page.h"

#include <memory>
#include <string>

#include "frame/html_escape.h"
#include "frame/page_output.h"
#include "pages/record_reply.h"
#include "pages/reply_form.h"

namespace sdx {

void EventAddReplyPage(HttpServerContext& context, const PageServices& services,
                       std::string_view raw_text) {
  const ReplyForm form = ReadReplyForm(raw_text);
  BeginPage(context);
  const std::shared_ptr<WebSession> session = services.sessions->ValidateSession(context, form.sid);
  if (session == nullptr) return;

  if (form.has_ticks) {
    WriteText(context, "Processing events...<br>");
    const double profile_id = session->Get(&WebSessionValues::ProfileId);
    for (const double id : form.event_ids) ReplyToEvent(services, profile_id, id, form.close);
  }
  WriteText(context,
            "<html><body onload='document.myform.submit();'><form name='myform' target='_self' "
            "method='post' action='sdxremote.dll?'><input type=hidden Name=MFCIsapiCommand "
            "Value=EventList><input type=hidden Name=SId Value=" +
                HtmlEscape(form.sid) + "></form></body></html>");
}

void ReplyToEvent(const PageServices& services, double profile_id, double event_id, bool close) {
  RecordNumberList records;
  services.Tables()->event_log.FindByEventId(event_id, &records);
  // An id with no records gets no reply.
  if (records.empty()) return;
  EventRecord first;
  // An event whose first record is already closed, by its own profile or another, is left as it
  // is.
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
