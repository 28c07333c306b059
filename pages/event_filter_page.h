// The event filter page: the session's filter in the form of template 3, the profiles and
// saved filters to choose from and the event log's record total. Loads the operator's default
// saved filter until the operator first manages filters in the session. Wired as EventFilter.
#pragma once

#include <string_view>

#include "frame/http_server_context.h"
#include "pages/page_services.h"

namespace sdx {

void EventFilter(HttpServerContext& context, const PageServices& services, std::string_view sid);

}  // namespace sdx
