// EventList: the operator's main view, the escalation records of LogAlarm newest first, filtered
// by the filter saved in the session and grouped by event, written row by row as the records
// are read. The command table calls it; the reply form on the page posts to EventAddReplyPage.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/http_server_context.h"
#include "pages/page_services.h"

namespace sdx {

// The parameters are the request's; the ten filter values are saved in the session on the first
// list after the filter page and read from the session from then on. `event_amount` also stops
// the listing at that position when it is above 0.
void EventList(HttpServerContext& context, const PageServices& services, std::string_view sid,
               std::string_view profile_ids, std::string_view escalation_flag_ids,
               std::string_view start_date, std::string_view end_date, std::string_view msg_filter,
               std::string_view name_filter, std::string_view status_filter,
               std::string_view device_filter, int32_t event_amount, int32_t refresh_time);

}  // namespace sdx
