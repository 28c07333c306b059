// The saved-filter command: saves the form's filter under a name, loads, deletes or makes a
// saved filter the operator's default, and answers with a short message page that sends the
// browser back to the filter page. Wired as ManageFilters, a raw command.
#pragma once

#include <string_view>

#include "frame/http_server_context.h"
#include "pages/page_services.h"

namespace sdx {

// `request_text` is the whole parameter text, joined but not decoded; its first field, whatever
// its name, is the session id.
void ManageFilters(HttpServerContext& context, const PageServices& services,
                   std::string_view request_text);

}  // namespace sdx
