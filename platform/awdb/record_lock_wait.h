// The one way the tables wait for a row that another process has locked: ask, and while the
// answer is "held by another" sleep a short step and ask again, for a bounded time. Any other
// refusal (a table that cannot be locked at all) is answered at once.
#pragma once

#include <chrono>
#include <thread>

#include "platform/xbase/engine_calls.h"

namespace sdx::awdb {

inline constexpr std::chrono::milliseconds kRecordLockStep{50};
// Writers hold a row only while they change it; a row held longer than this is taken to be
// held by a stuck program, and the caller gives up on it rather than hang with it.
inline constexpr std::chrono::milliseconds kRecordLockPatience{30000};

// Runs `attempt` (an engine lock call) until it answers other than r4locked or `patience` has
// passed: 0 once the lock is held; r4locked when another process still holds it; the engine's
// error at once for any other refusal.
template <typename Attempt>
int WaitWhileLocked(Attempt attempt, std::chrono::milliseconds patience) {
  const long long steps = patience.count() / kRecordLockStep.count();
  for (long long step = 0;; ++step) {
    const int rc = attempt();
    if (rc != r4locked || step >= steps) return rc;
    std::this_thread::sleep_for(kRecordLockStep);
  }
}

// The record's lock, waited for as above.
int LockRecordWaiting(DATA4* data, unsigned long record, std::chrono::milliseconds patience);

}  // namespace sdx::awdb
