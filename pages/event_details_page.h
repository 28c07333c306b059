// The event details page (command EventDetails): one event's head, status and merged history
// of escalations and replies, built from template 5; the same page takes the operator's reply
// and may close the event. Wired by the server's command table.
#pragma once

#include <string_view>

#include "frame/http_server_context.h"
#include "pages/page_services.h"

namespace sdx {

inline constexpr uint16_t kDetailsTemplate = 5;

// Writes the whole answer. `page_button` not empty means the reply form was submitted;
// `close_box` "closeevent" (any letter case) asks to close the event.
void EventDetails(HttpServerContext& context, const PageServices& services, std::string_view sid,
                  std::string_view event_id_text, std::string_view text,
                  std::string_view page_button, std::string_view close_box);

}  // namespace sdx
