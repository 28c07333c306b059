// Byte-range locks: only a lock that another open holds is "locked" (worth asking again); every
// other refusal is an error answered at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/xbase/base_codes.h"
#include "platform/xbase/os_file.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

using testing::ProcessHoldingLock;
using testing::TempDir;

// Checks LockRefusal alone, with no file: only EAGAIN and EACCES become kLocked.
TEST(OsFileLockTest, RefusalsByCause) {
  struct Case {
    int error;
    int code;
  };
  const Case cases[] = {
      {EAGAIN, kLocked},  {EACCES, kLocked},  {EBADF, kErrLock},
      {ENOLCK, kErrLock}, {EINVAL, kErrLock},
  };
  for (const Case& c : cases) {
    // Labels any failure with the errno being tried.
    SCOPED_TRACE(c.error);
    EXPECT_EQ(LockRefusal(c.error, "t.dbf").code(), c.code);
  }
}

class OsFileLockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("t.dbf");
    OsFile create;
    // The creating OsFile closes when SetUp returns, so each test opens the empty file itself.
    ASSERT_TRUE(create.Open(path_, OsFile::Mode::kCreateNew).ok());
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(OsFileLockFileTest, ExclusiveLockOnReadOnlyOpenIsAnError) {
  OsFile file;
  ASSERT_TRUE(file.Open(path_, OsFile::Mode::kReadOnly).ok());
  // The kernel refuses a write lock on a read-only descriptor, and that refusal must come back as
  // kErrLock, not kLocked.
  const Status exclusive = file.TryLock(100, 1, true);
  EXPECT_EQ(exclusive.code(), kErrLock) << exclusive.message();
  // A shared lock on the same descriptor is granted.
  EXPECT_TRUE(file.TryLock(100, 1, false).ok());
}

TEST_F(OsFileLockFileTest, LockHeldByAnotherProcessIsLockedUntilItEnds) {
  ProcessHoldingLock other(path_, 100);
  ASSERT_TRUE(other.held());
  OsFile file;
  ASSERT_TRUE(file.Open(path_, OsFile::Mode::kReadWrite).ok());
  // A write lock held by the other process conflicts with both kinds of request.
  EXPECT_EQ(file.TryLock(100, 1, true).code(), kLocked);
  EXPECT_EQ(file.TryLock(100, 1, false).code(), kLocked);
  // Byte 101 lies outside the held range [100, 101), so it is granted.
  EXPECT_TRUE(file.TryLock(101, 1, true).ok());
  other.Release();
  // Once the other process lets go, the same request is granted.
  EXPECT_TRUE(file.TryLock(100, 1, true).ok());
}

}  // namespace
}  // namespace sdx::xbase
