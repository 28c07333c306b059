// The reaction to a database pause announced by the paging server: the request that notices
// it closes the tables, waits for the server to finish, reopens them and acknowledges. The
// server object owns the one DatabasePause; the event list asks it before each record, and
// every page takes its gate around each table operation, so that no page reads a table that is
// being closed or reopened.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "frame/http_server_context.h"
#include "platform/win/named_event.h"

namespace sdx {

// How long a pause waits for the paging server before it reopens the tables all the same.
inline constexpr std::chrono::milliseconds kPauseWait{20000};

class DatabasePause {
 public:
  using TableAction = std::function<void()>;

  // The events belong to the server object and must outlive this; either may be closed (not
  // made), which makes the check find nothing pending or makes the wait end at once.
  DatabasePause(win::NamedEvent* pause_event, win::NamedEvent* pause_has_occurred_event,
                TableAction close_tables, TableAction open_tables,
                std::chrono::milliseconds wait = kPauseWait);
  DatabasePause(const DatabasePause&) = delete;
  DatabasePause& operator=(const DatabasePause&) = delete;

  // True when a pause was handled during this call: the tables were closed and reopened while
  // it waited, so a listing must start again. Writes its two notices into the page.
  bool CheckDatabasePause(HttpServerContext& context);

  // Held shared by a page for the length of one table operation.
  std::shared_lock<std::shared_mutex> ShareTables() const;

 private:
  bool PausePending() const;

  win::NamedEvent* const pause_event_;
  win::NamedEvent* const pause_has_occurred_event_;
  const TableAction close_tables_;
  const TableAction open_tables_;
  const std::chrono::milliseconds wait_;
  // Shared by every table operation of a page, exclusive while a pause has the tables closed;
  // the pause itself takes nothing else while it holds it.
  mutable std::shared_mutex tables_gate_;
  // Passed by every page before it shares the gate and held by a pause while it waits for the
  // gate, so that a steady stream of table operations cannot keep a pause out.
  mutable std::mutex turnstile_;
};

}  // namespace sdx
