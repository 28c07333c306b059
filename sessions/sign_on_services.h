// What the sign-on and menu pages use of the server object: its templates, its session table,
// the two personnel queries, the version text of the sign-on page and where trace lines go.
// The server binds the queries to its personnel table; tests bring their own profiles.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diagnostics/debug_window.h"
#include "diagnostics/web_log.h"
#include "frame/template_store.h"
#include "sessions/session_table.h"
#include "sessions/sign_on_throttle.h"
#include "tables/personnel_table.h"

namespace sdx {

struct SignOnServices {
  using TraceSink = std::function<void(std::string_view line)>;

  const TemplateStore* templates = nullptr;
  SessionTable* sessions = nullptr;
  // The profiles that may sign on, "NAME,ID" each, in list order (SortedProfileList).
  std::function<std::vector<std::string>()> sorted_profiles;
  // The profile with exactly this ID into `record`; false, `record` unchanged, when none.
  std::function<bool(double id, PersonRecord* record)> find_profile;
  std::string version_text;  // shown after "v" on the sign-on page
  TraceSink trace = WriteDebugWindow;
  // Slows guessing; null: every try is checked at once.
  SignOnThrottle* throttle = nullptr;
  // How a throttled try waits, and where it is recorded.
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
  };
  TraceSink log = [](std::string_view line) { WriteWebLog(line); };
};

}  // namespace sdx
