// The product's command table bound to a server object: the grammar of product_commands.h with
// each command's handler calling its page with what that page needs of the server.
#pragma once

#include "frame/command_table.h"

namespace sdx {

class EventViewerServer;

// `server` must outlive every request the table serves.
CommandTable ServerCommandTable(EventViewerServer* server);

}  // namespace sdx
