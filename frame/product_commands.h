// The command table of SdxRemote: the eight commands of its URL interface with their
// parameters, in order, and their defaults. The parameter names are at the same time the
// field names of the templates' forms and of the links the pages generate.
//
// The table here is the grammar alone: every handler is null. The server object binds each
// command to its page (server/server_commands.h).
#pragma once

#include "frame/command_table.h"

namespace sdx {

const CommandTable& ProductCommandTable();

}  // namespace sdx
