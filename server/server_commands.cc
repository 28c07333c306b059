/*
 * Binds the product's command table to one server object. kWiring pairs each command name with a
 * captureless function. That function unpacks the parsed arguments by position and calls its page
 * with the sign-on or page services of the server. ServerCommandTable copies the product table
 * and, for each entry whose name matches, installs a handler that carries the server pointer and
 * calls that function.
 */
#include "server/server_commands.h"

#include <string_view>

#include "frame/product_commands.h"
#include "pages/event_details_page.h"
#include "pages/event_filter_page.h"
#include "pages/event_list_page.h"
#include "pages/event_reply_page.h"
#include "pages/manage_filters_page.h"
#include "server/event_viewer_server.h"
#include "sessions/logon_page.h"
#include "sessions/menu_page.h"

namespace sdx {
namespace {

// Plain function pointers, so that the table is constant-initialised: the server object, and
// with it this table's use, is built while the library's initialisers run.
using Handler = void (*)(EventViewerServer& server, HttpServerContext& context,
                         const CommandArguments& arguments);

struct Wiring {
  std::string_view command;
  Handler handler;
};

constexpr Wiring kWiring[] = {
    {"LogOnOff",
     [](EventViewerServer& server, HttpServerContext& context, const CommandArguments& a) {
       // Arguments are taken by their position in the command's grammar; Text gives the parameter
       // as text, Long as a number.
       LogOnOff(context, server.sign_on_services(), a.Text(0), a.Long(1));
     }},
    {"AlertweaveMenu",
     [](EventViewerServer& server, HttpServerContext& context, const CommandArguments& a) {
       AlertweaveMenu(context, server.sign_on_services(), a.Text(0), a.Text(1), a.Text(2));
     }},
    {"EventFilter",
     [](EventViewerServer& server, HttpServerContext& context, const CommandArguments& a) {
       EventFilter(context, server.page_services(), a.Text(0));
     }},
    {"EventList",
     [](EventViewerServer& server, HttpServerContext& context, const CommandArguments& a) {
       EventList(context, server.page_services(), a.Text(0), a.Text(1), a.Text(2), a.Text(3),
                 a.Text(4), a.Text(5), a.Text(6), a.Text(7), a.Text(8), a.Long(9), a.Long(10));
     }},
    {"EventDetails",
     [](EventViewerServer& server, HttpServerContext& context, const CommandArguments& a) {
       EventDetails(context, server.page_services(), a.Text(0), a.Text(1), a.Text(2), a.Text(3),
                    a.Text(4));
     }},
    {"Default", [](EventViewerServer& server, HttpServerContext& context,
                   const CommandArguments&) { DefaultPage(context, server.sign_on_services()); }},
    {"EventAddReplyPage",
     [](EventViewerServer& server, HttpServerContext& context, const CommandArguments& a) {
       // These pages parse the request text themselves, so they get it whole instead of positional
       // arguments.
       EventAddReplyPage(context, server.page_services(), a.raw_text);
     }},
    {"ManageFilters",
     [](EventViewerServer& server, HttpServerContext& context, const CommandArguments& a) {
       ManageFilters(context, server.page_services(), a.raw_text);
     }},
};

}  // namespace

// Each call starts from a fresh copy of the product table, so tables bound to different servers
// never share handlers.
CommandTable ServerCommandTable(EventViewerServer* server) {
  CommandTable table = ProductCommandTable();
  for (CommandEntry& entry : table.commands) {
    for (const Wiring& wiring : kWiring) {
      // An entry with no matching wiring keeps the handler the product table gave it. The loop
      // does not stop at a match, so a repeated name would take the last wiring.
      if (entry.name != wiring.command) continue;
      // Only the pointer is captured, which is why the server must outlive every request the table
      // serves.
      entry.handler = [server, handler = wiring.handler](HttpServerContext& context,
                                                         const CommandArguments& arguments) {
        handler(*server, context, arguments);
      };
    }
  }
  return table;
}

}  // namespace sdx
