/*
 * Tests the shared-memory objects under NamedEvent and NamedMutex: how platform names become
 * shared-memory paths, the file modes each security level gives, that processes racing for one
 * name initialise it exactly once, that a name holds one kind of object, that an object left empty
 * by a dead creator is completed, and that a mutex exists only while some process holds it. Child
 * processes run through StartChild, report through exit codes or pipes and are reaped with
 * WaitChild. Each test takes its names from TestObjectName.
 */
#include "platform/win/shared_object.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win/named_event.h"
#include "platform/win/named_mutex.h"
#include "platform/win/named_object_test_util.h"

namespace sdx::win {
namespace {

TEST(SharedObjectTest, PathOfPlatformNames) {
  struct Case {
    std::string name;
    std::string path;
  };
  // Only the first prefix is dropped: in "Global\\Global\\x" the second one stays, and its
  // backslash becomes '_'. The empty name, a bare prefix, ".." after the prefix and a
  // 300-character name are all expected to give an empty path.
  const Case kCases[] = {
      {"Global\\CorvanSoftware_SdxPauseEvent", "/CorvanSoftware_SdxPauseEvent"},
      {"Global\\CorvaneSoftware-SdxRemote.dll", "/CorvaneSoftware-SdxRemote.dll"},
      {"Local\\Mine", "/Mine"},
      {"NoPrefix", "/NoPrefix"},
      {"Global\\a/b\\c d:e", "/a_b_c_d_e"},
      {"Global\\Global\\x", "/Global_x"},
      {"", ""},
      {"Global\\", ""},
      {"Global\\..", ""},
      {std::string(300, 'x'), ""},
  };
  for (const auto& c : kCases) {
    // Streaming the name identifies which case failed.
    EXPECT_EQ(SharedObjectPath(c.name), c.path) << c.name;
  }
}

// Returns the permission bits of the object's shared-memory file, or 0 when it cannot be opened or
// stat'd.
mode_t ModeOf(const std::string& name) {
  const int fd = shm_open(SharedObjectPath(name).c_str(), O_RDONLY, 0);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    return 0;
  }
  close(fd);
  // Masking with 0777 drops the file-type bits, so the result compares directly with 0666 or 0600.
  return st.st_mode & 0777;
}

TEST(SharedObjectTest, OpenSecurityIsForEveryAccountWhateverTheUmask) {
  TestObjectName open_name;
  TestObjectName default_name;
  // Under umask 077, a mode passed only at creation would lose its group and other bits. kOpen
  // must still come out as 0666 and kDefault as 0600.
  const mode_t old_umask = umask(077);
  NamedEvent open_event;
  NamedEvent default_event;
  const int open_rc =
      open_event.CreateOrOpen(open_name.get(), EventReset::kManual, true, ObjectSecurity::kOpen);
  const int default_rc = default_event.CreateOrOpen(default_name.get(), EventReset::kManual, true,
                                                    ObjectSecurity::kDefault);
  // The old umask is restored before any ASSERT can return early, so a failure does not leave 077
  // in force for later tests.
  umask(old_umask);
  ASSERT_EQ(open_rc, 0);
  ASSERT_EQ(default_rc, 0);
  EXPECT_EQ(ModeOf(open_name.get()), 0666u);
  EXPECT_EQ(ModeOf(default_name.get()), 0600u);
}

TEST(SharedObjectTest, ProcessesRacingToCreateInitialiseOnce) {
  TestObjectName name;
  // The pipe acts as a start gate for all children.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  constexpr int kProcesses = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(StartChild([&] {
      // Each child closes its copy of the write end; otherwise its own copy would keep read from
      // ever seeing end of file.
      close(start[1]);
      char byte;
      // Every child is released at the same moment, when the parent closes its end.
      while (read(start[0], &byte, 1) > 0) {
      }
      NamedEvent event;
      // Each would make the event signalled; only one may initialise it, and the parent resets
      // nothing, so everyone must find it set and usable.
      if (event.CreateOrOpen(name.get(), EventReset::kManual, true, ObjectSecurity::kOpen) != 0 ||
          !event.IsSet()) {
        // Exit code 2 means failure, which the parent rejects.
        return 2;
      }
      // Exit code 1 marks the one child that initialised the event, so the parent can count
      // creators by summing codes.
      return event.created() ? 1 : 0;
    }));
  }
  close(start[0]);
  // Closing the parent's write end gives every blocked reader end of file at once.
  close(start[1]);
  int created = 0;
  for (pid_t child : children) {
    const int code = WaitChild(child);
    ASSERT_TRUE(code == 0 || code == 1) << code;
    created += code;
  }
  // Across the eight racing children, the sum must be exactly 1.
  EXPECT_EQ(created, 1);
}

TEST(SharedObjectTest, ANameHoldsOneKindOfObject) {
  TestObjectName name;
  NamedMutex mutex;
  ASSERT_EQ(mutex.CreateOrOpen(name.get(), ObjectSecurity::kDefault), 0);
  NamedEvent event;
  EXPECT_EQ(event.CreateOrOpen(name.get(), EventReset::kManual, true, ObjectSecurity::kOpen),
            EEXIST);
  // Open also reports EEXIST for the wrong kind, not ENOENT, and leaves the event unopened.
  EXPECT_EQ(event.Open(name.get()), EEXIST);
  EXPECT_FALSE(event.is_open());

  TestObjectName event_name;
  ASSERT_EQ(event.CreateOrOpen(event_name.get(), EventReset::kManual, true, ObjectSecurity::kOpen),
            0);
  NamedMutex other;
  // The rule holds the other way round too: a name holding an event refuses a mutex.
  EXPECT_EQ(other.CreateOrOpen(event_name.get(), ObjectSecurity::kDefault), EEXIST);
}

TEST(SharedObjectTest, MissingAndUnusableNames) {
  TestObjectName name;
  NamedEvent event;
  EXPECT_EQ(event.Open(name.get()), ENOENT);
  NamedMutex mutex;
  EXPECT_EQ(mutex.Open(name.get()), ENOENT);
  EXPECT_EQ(event.CreateOrOpen("", EventReset::kManual, true, ObjectSecurity::kOpen), EINVAL);
  // An event whose open failed answers every call with failure rather than acting on an unmapped
  // state.
  EXPECT_FALSE(event.Set());
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(event.Wait(std::chrono::milliseconds(0)), WaitResult::kFailed);
}

TEST(SharedObjectTest, ObjectLeftUninitialisedByADeadCreatorIsCompleted) {
  TestObjectName name;
  // What a creator leaves behind when it dies between making the name and filling it.
  const int fd = shm_open(SharedObjectPath(name.get()).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  close(fd);

  NamedEvent event;
  // Open treats the unfilled object as absent.
  EXPECT_EQ(event.Open(name.get()), ENOENT);
  // CreateOrOpen initialises it instead, with the event unsignalled. The IsSet check below proves
  // the initialiser ran, since nothing else could have set the state.
  ASSERT_EQ(event.CreateOrOpen(name.get(), EventReset::kManual, false, ObjectSecurity::kOpen), 0);
  EXPECT_TRUE(event.created());
  EXPECT_FALSE(event.IsSet());
  EXPECT_TRUE(event.Set());
}

TEST(SharedObjectTest, MutexIsCreatedOnceAndFoundByOthers) {
  TestObjectName name;
  const pid_t creator = StartChild([&] {
    NamedMutex mutex;
    return mutex.CreateOrOpen(name.get(), ObjectSecurity::kDefault) == 0 && mutex.created() ? 0 : 1;
  });
  ASSERT_EQ(WaitChild(creator), 0);
  NamedMutex mutex;
  ASSERT_EQ(mutex.CreateOrOpen(name.get(), ObjectSecurity::kDefault), 0);
  // The creator has ended, and this process's CreateOrOpen is expected to report that it did not
  // create the mutex.
  EXPECT_FALSE(mutex.created());
  NamedMutex opened;
  EXPECT_EQ(opened.Open(name.get()), 0);
}

// The mutex exists exactly while a process holds it: the name that a process which returned,
// or was killed, leaves behind is no mutex to anyone who looks.
TEST(SharedObjectTest, MutexExistsOnlyWhileAProcessHoldsIt) {
  struct Case {
    const char* end;
    int signal;  // 0: the holder returns
  };
  const Case kCases[] = {{"returns", 0}, {"is killed", SIGKILL}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.end);
    TestObjectName name;
    // ready carries the child's 'y' or 'n' once its CreateOrOpen has returned, and release lets
    // the child go.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = StartChild([&] {
      close(ready[0]);
      // The child keeps only the ends it uses, so when the parent closes release[1] its read
      // returns 0. That is why zero counts as success below.
      close(release[1]);
      NamedMutex mutex;
      const char answer = mutex.CreateOrOpen(name.get(), ObjectSecurity::kDefault) == 0 ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1) return 1;
      char byte;
      return read(release[0], &byte, 1) >= 0 ? 0 : 1;
    });
    close(ready[1]);
    close(release[0]);
    char answer = 'n';
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_TRUE(NamedMutex::Exists(name.get()));
    {
      NamedMutex opened;
      EXPECT_EQ(opened.Open(name.get()), 0);
    }
    // SIGKILL ends the holder without its destructors running; the kernel still drops its lock.
    if (c.signal != 0) kill(holder, c.signal);
    close(release[1]);
    // Reaping first ensures the holder is gone before existence is checked.
    WaitChild(holder);
    EXPECT_FALSE(NamedMutex::Exists(name.get()));
    NamedMutex opened;
    // Any name the dead holder left behind must not open as a mutex.
    EXPECT_EQ(opened.Open(name.get()), ENOENT);
    // Held again by this process, it exists again, and no longer once let go.
    {
      NamedMutex mutex;
      ASSERT_EQ(mutex.CreateOrOpen(name.get(), ObjectSecurity::kDefault), 0);
      EXPECT_TRUE(NamedMutex::Exists(name.get()));
    }
    EXPECT_FALSE(NamedMutex::Exists(name.get()));
  }
}

}  // namespace
}  // namespace sdx::win
