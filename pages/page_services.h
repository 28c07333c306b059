// What the event viewer pages use of the server object: its templates, sessions, tables and
// pause handling, the template folder (where the saved filters live) and the clock. The server
// object fills one at start-up; tests build their own around a scratch data folder.
#pragma once

#include <shared_mutex>
#include <string>

#include "frame/database_pause.h"
#include "frame/template_store.h"
#include "sessions/clock.h"
#include "sessions/session_table.h"
#include "tables/table_set.h"

namespace sdx {

// The table set for the length of one full expression, with the pause gate held shared:
//   services.Tables()->event_log.GetRecordCount()
// A page never keeps one across two table operations, so that a pause can come between them.
class SharedTables {
 public:
  SharedTables(std::shared_lock<std::shared_mutex> gate, TableSet* tables)
      : gate_(std::move(gate)), tables_(tables) {}
  TableSet* operator->() const { return tables_; }

 private:
  std::shared_lock<std::shared_mutex> gate_;
  TableSet* tables_;
};

struct PageServices {
  SharedTables Tables() const { return SharedTables(pause->ShareTables(), tables); }

  const TemplateStore* templates = nullptr;
  SessionTable* sessions = nullptr;
  TableSet* tables = nullptr;  // only through Tables()
  DatabasePause* pause = nullptr;
  std::string template_folder;  // without a trailing separator; holds "filters.cfg"
  const Clock* clock = &RealClock();
};

}  // namespace sdx
