#include "frame/database_pause.h"

#include <utility>

#include "diagnostics/web_log.h"
#include "frame/page_output.h"

namespace sdx {

DatabasePause::DatabasePause(win::NamedEvent* pause_event,
                             win::NamedEvent* pause_has_occurred_event, TableAction close_tables,
                             TableAction open_tables, std::chrono::milliseconds wait)
    : pause_event_(pause_event),
      pause_has_occurred_event_(pause_has_occurred_event),
      close_tables_(std::move(close_tables)),
      open_tables_(std::move(open_tables)),
      wait_(wait) {}

bool DatabasePause::PausePending() const {
  return pause_has_occurred_event_->is_open() && !pause_has_occurred_event_->IsSet();
}

std::shared_lock<std::shared_mutex> DatabasePause::ShareTables() const {
  { std::scoped_lock pass(turnstile_); }
  return std::shared_lock<std::shared_mutex>(tables_gate_);
}

bool DatabasePause::CheckDatabasePause(HttpServerContext& context) {
  if (!PausePending()) return false;
  WriteWebLog("Pausing.....\n");
  WriteText(context, "Database is being updated, one moment please...<br>");
  {
    // Every other page waits here, between two of its table operations, until the tables are
    // open again. A second request that noticed the same pause finds it acknowledged once it
    // gets the gate and reopens nothing: its listing restarts all the same, since the tables
    // were closed while it waited.
    std::unique_lock<std::mutex> pass(turnstile_);
    std::unique_lock<std::shared_mutex> gate(tables_gate_);
    if (PausePending()) {
      close_tables_();
      if (pause_event_->is_open()) pause_event_->Wait(wait_);
      open_tables_();
      pause_has_occurred_event_->Set();
    }
  }
  WriteText(context, "Restarting quary from top...<br>");
  return true;
}

}  // namespace sdx
