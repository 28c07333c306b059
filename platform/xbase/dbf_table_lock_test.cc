// Record locks of a table open read-only: the rows are locked shared, which keeps writers off
// them while they are read and still shows another process's lock as "locked"; writes are
// refused with an error that says why.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/base_codes.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/engine_calls.h"
#include "platform/xbase/lock_scheme.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

using testing::ProcessHoldingLock;
using testing::TempDir;

TEST(DbfTableLockTest, ReadOnlyTableLocksSharedAndRefusesWrites) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  {
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(DbfTable::Create(path, {FieldSpec{"ID", 'N', 5, 0, false}}, 0, &table).ok());
    const std::vector<uint8_t> row(table->record_length(), ' ');
    uint32_t record = 0;
    ASSERT_TRUE(table->Append(row.data(), &record).ok());
    ASSERT_TRUE(table->Append(row.data(), &record).ok());
  }
  std::unique_ptr<DbfTable> table;
  ASSERT_TRUE(DbfTable::Open(path, true, &table).ok());
  ASSERT_TRUE(table->read_only());
  ProcessHoldingLock holder(path, RecordLockOffset(LockScheme::kVfp, 2));
  ASSERT_TRUE(holder.held());

  EXPECT_TRUE(table->LockRecord(1).ok());
  EXPECT_EQ(table->LockRecord(2).code(), kLocked);
  std::vector<uint8_t> row(table->record_length(), ' ');
  const Status write = table->WriteRecord(1, row.data());
  EXPECT_EQ(write.code(), kErrWrite);
  EXPECT_NE(write.message().find("read-only"), std::string::npos) << write.message();
  holder.Release();
  EXPECT_TRUE(table->LockRecord(2).ok());
}

}  // namespace
}  // namespace sdx::xbase
