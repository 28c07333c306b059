// The batch replies (command EventAddReplyPage): the event list's ticked rows acknowledged or
// closed in one step, answered with a form that sends the browser straight back to the list;
// and ReplyToEvent, one such acknowledgement or closing. Wired by the server's command table.
#pragma once

#include <string_view>

#include "frame/http_server_context.h"
#include "pages/page_services.h"

namespace sdx {

// `raw_text` is the list form's fields as the browser sent them, undecoded: the session id
// first, then "chk<row>=<event id>" per ticked row; "close" anywhere asks for a closing.
void EventAddReplyPage(HttpServerContext& context, const PageServices& services,
                       std::string_view raw_text);

// Records "Acknowledged", or "Close" with `close`, by `profile_id` on the event, unless it has
// no records or is closed already.
void ReplyToEvent(const PageServices& services, double profile_id, double event_id, bool close);

}  // namespace sdx
