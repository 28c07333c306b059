/*
 * Locks one record through the engine, waiting while another process holds it.
 */
#include "platform/awdb/record_lock_wait.h"

namespace sdx::awdb {

int LockRecordWaiting(DATA4* data, unsigned long record, std::chrono::milliseconds patience) {
  return WaitWhileLocked([&] { return d4lockInternal(data, record, 1, 1); }, patience);
}

}  // namespace sdx::awdb
