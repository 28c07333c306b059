// Faults injected into the writes of one change, through the engine's file environment: a short
// write, a full disk, an I/O error, each passing or lasting, and the process killed at each
// write of the DBF, FPT and CDX. After every one the table opens, no row reported written is
// lost, and a change that failed is either not made at all (the row and every tag as before)
// or answered with kErrIndex, when the check finds what reindex repairs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/xbase/dbf_table.h"
#include "platform/xbase/engine_calls.h"
#include "platform/xbase/engine_index_calls.h"
#include "platform/xbase/production_index.h"
#include "platform/xbase/test_fault_env.h"
#include "platform/xbase/test_util.h"

namespace sdx::xbase {
namespace {

using testing::FaultEnv;
using testing::TempDir;
using Fault = FaultEnv::Fault;

constexpr int kRows = 60;
const char* const kFiles[] = {".dbf", ".fpt", ".cdx"};

// Every tag's faults as the check tool finds them: the file's structure, then each tag's
// entries against the records. Empty when the index agrees with the table.
std::vector<std::string> CheckFaults(const std::string& dbf) {
  std::vector<std::string> faults;
  std::unique_ptr<DbfTable> table;
  Status s = DbfTable::Open(dbf, true, &table);
  if (!s.ok()) return {s.message()};
  std::unique_ptr<ProductionIndex> index;
  s = ProductionIndex::Open(table.get(), &index);
  if (s.ok()) s = index->CheckStructure();
  if (!s.ok()) return {s.message()};
  for (const auto& tag : index->tags()) {
    std::vector<std::string> notes;
    uint64_t entries = 0;
    s = index->CheckTag(*tag, &notes, &entries);
    if (!s.ok()) faults.push_back(tag->tag->name() + ": " + s.message());
  }
  return faults;
}

// The table's rows as stored, deletion flag first.
std::vector<std::string> Rows(const std::string& dbf) {
  std::unique_ptr<DbfTable> table;
  if (!DbfTable::Open(dbf, true, &table).ok()) return {};
  uint32_t count = 0;
  if (!table->ReadRecordCount(&count).ok()) return {};
  std::vector<std::string> rows;
  std::string bytes(table->record_length(), '\0');
  for (uint32_t r = 1; r <= count; ++r) {
    if (!table->ReadRecord(r, reinterpret_cast<uint8_t*>(bytes.data())).ok()) break;
    rows.push_back(bytes);
  }
  return rows;
}

int Reindex(CODE4* code, const std::string& dbf) {
  DATA4* data = d4open(code, dbf.c_str());
  if (data == nullptr) return -1;
  const int rc = d4reindex(data);
  d4close(data);
  return rc;
}

// A table of kRows rows with a memo field and tags of every kind (unique, FOR-filtered,
// descending), made once and copied for every case.
class EngineFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(code4initLow(&code_, nullptr, 6502, 1615, 0), 0);
    const FIELD4INFO fields[] = {{"ID", 'N', 8, 0, 0},
                                 {"NAME", 'C', 20, 0, 0},
                                 {"NOTE", 'M', 10, 0, 0},
                                 {nullptr, 0, 0, 0, 0}};
    const TAG4INFO tags[] = {{"T_ID", "ID", nullptr, 0, 0},
                             {"T_NAME", "NAME", nullptr, 0, 0},
                             {"T_HIGH", "NAME", "ID > 20", 0, 0},
                             {"T_DOWN", "ID", nullptr, 0, 1},
                             {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* data = d4create(&code_, template_.File("t").c_str(), fields, tags);
    ASSERT_NE(data, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      ASSERT_EQ(d4appendStart(data, 0), 0);
      ASSERT_EQ(d4blank(data), 0);
      f4assignLong(d4field(data, "ID"), i * 10);
      f4assign(d4field(data, "NAME"), ("name " + std::to_string(i * 37 % kRows)).c_str());
      f4memoAssign(d4field(data, "NOTE"), ("note " + std::to_string(i)).c_str());
      ASSERT_EQ(d4append(data), 0);
    }
    ASSERT_EQ(d4close(data), 0);
    ASSERT_TRUE(CheckFaults(template_.File("t.dbf")).empty());
  }
  void TearDown() override { code4initUndo(&code_); }

  // A fresh copy of the table; answers its DBF.
  std::string Copy(const TempDir& dir) {
    for (const char* ext : kFiles) {
      std::filesystem::copy_file(template_.File(std::string("t") + ext),
                                 dir.File(std::string("t") + ext));
    }
    return dir.File("t.dbf");
  }

  // Changes row 10 so that it moves in every tag and gets a new memo.
  static int ChangeRow(DATA4* data) {
    if (int rc = d4goLow(data, 10, 1); rc != 0) return rc;
    f4assignLong(d4field(data, "ID"), 555);
    f4assign(d4field(data, "NAME"), "aaa moved first");
    f4memoAssign(d4field(data, "NOTE"), std::string(300, 'n').c_str());
    return d4flush(data);
  }
  static int AppendRow(DATA4* data) {
    if (int rc = d4appendStart(data, 0); rc != 0) return rc;
    d4blank(data);
    f4assignLong(d4field(data, "ID"), 5);
    f4assign(d4field(data, "NAME"), "zzz appended");
    f4memoAssign(d4field(data, "NOTE"), std::string(300, 'a').c_str());
    return d4append(data);
  }

  // The writes to each file that `op` makes on a fresh copy, after `first` when given.
  std::vector<int> CountWrites(int (*op)(DATA4*), int (*first)(DATA4*) = nullptr) {
    std::vector<int> counts;
    for (const char* ext : kFiles) {
      TempDir dir;
      const std::string dbf = Copy(dir);
      FaultEnv env;
      DATA4* data = d4open(&code_, dbf.c_str());
      if (first != nullptr) {
        EXPECT_EQ(first(data), 0);
      }
      env.Count(ext);
      EXPECT_EQ(op(data), 0);
      counts.push_back(env.seen());
      d4close(data);
    }
    return counts;
  }

  // Runs `op` with `fault` at every write of every file in turn and checks what each leaves:
  // answers how many failures came back undone after an earlier tag had been changed.
  int InjectEverywhere(int (*op)(DATA4*), Fault fault, bool lasting) {
    const std::vector<int> counts = CountWrites(op);
    const std::vector<std::string> before = Rows(template_.File("t.dbf"));
    int undone_after_a_tag = 0;
    for (size_t f = 0; f < std::size(kFiles); ++f) {
      EXPECT_GT(counts[f], 0) << kFiles[f];
      for (int n = 1; n <= counts[f]; ++n) {
        SCOPED_TRACE(std::string(kFiles[f]) + " write " + std::to_string(n));
        TempDir dir;
        const std::string dbf = Copy(dir);
        int rc = 0;
        {
          FaultEnv env;
          DATA4* data = d4open(&code_, dbf.c_str());
          EXPECT_NE(data, nullptr);
          if (data == nullptr) return 0;
          env.Arm(kFiles[f], n, fault, lasting);
          rc = op(data);
          EXPECT_TRUE(env.fired());
          env.Disarm();
          d4close(data);
        }
        EXPECT_LT(rc, 0);
        SCOPED_TRACE("answer " + std::to_string(rc));
        const std::vector<std::string> after = Rows(dbf);
        EXPECT_GE(after.size(), before.size());
        for (size_t r = 0; r < before.size() && r < after.size(); ++r) {
          if (r != 9) {
            EXPECT_EQ(after[r], before[r]) << "row " << r + 1;
          }
        }
        if (rc != kErrIndex) {
          // Not made at all: the rows and every tag as before.
          EXPECT_EQ(after, before);
          EXPECT_EQ(CheckFaults(dbf), std::vector<std::string>());
          if (std::string(kFiles[f]) == ".cdx" && n > 1) ++undone_after_a_tag;
        } else {
          EXPECT_EQ(Reindex(&code_, dbf), 0);
          EXPECT_EQ(CheckFaults(dbf), std::vector<std::string>());
        }
      }
    }
    return undone_after_a_tag;
  }

  CODE4 code_;
  TempDir template_;
};

TEST_F(EngineFaultTest, AFailedChangeLeavesTheRowAndEveryTagAsTheyWere) {
  for (Fault fault : {Fault::kShortWrite, Fault::kNoSpace, Fault::kIo}) {
    SCOPED_TRACE(static_cast<int>(fault));
    EXPECT_GT(InjectEverywhere(&ChangeRow, fault, false), 0);
  }
}

TEST_F(EngineFaultTest, AFailedAppendLeavesNoRowAndNoEntry) {
  for (Fault fault : {Fault::kShortWrite, Fault::kNoSpace, Fault::kIo}) {
    SCOPED_TRACE(static_cast<int>(fault));
    EXPECT_GT(InjectEverywhere(&AppendRow, fault, false), 0);
  }
}

TEST_F(EngineFaultTest, ADiskThatStaysFullIsAnsweredAndRepairedByReindex) {
  InjectEverywhere(&ChangeRow, Fault::kNoSpace, true);
  InjectEverywhere(&AppendRow, Fault::kShortWrite, true);
}

// A process killed at each write of the DBF, FPT and CDX of one change after an append it was
// told succeeded, or of one append: the table opens, every reported row is there, and what the
// check finds (a row counted but in some tags only, its writer's locks gone with it) reindex
// repairs.
TEST_F(EngineFaultTest, AProcessKilledAtAnyWriteOfAChangeLosesNoReportedRow) {
  struct Case {
    const char* name;
    int (*op)(DATA4*);
    int (*first)(DATA4*);  // made and reported before `op`, or nullptr
  };
  const Case kCases[] = {{"change after an append", &ChangeRow, &AppendRow},
                         {"append", &AppendRow, nullptr}};
  const std::vector<std::string> before = Rows(template_.File("t.dbf"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> counts = CountWrites(c.op, c.first);
    const size_t reported = before.size() + (c.first != nullptr ? 1 : 0);
    int repaired = 0;
    for (size_t f = 0; f < std::size(kFiles); ++f) {
      for (int n = 1; n <= counts[f]; ++n) {
        SCOPED_TRACE(std::string(kFiles[f]) + " write " + std::to_string(n));
        TempDir dir;
        const std::string dbf = Copy(dir);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          FaultEnv env;
          CODE4 code;
          code4initLow(&code, nullptr, 6502, 1615, 0);
          DATA4* data = d4open(&code, dbf.c_str());
          if (data == nullptr || (c.first != nullptr && c.first(data) != 0)) ::_exit(2);
          env.Arm(kFiles[f], n, Fault::kKill);
          c.op(data);
          ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const std::vector<std::string> after = Rows(dbf);
        // The killed append may have got as far as counting its row, never further.
        ASSERT_GE(after.size(), reported);
        ASSERT_LE(after.size(), before.size() + 1);
        for (size_t r = 0; r < before.size(); ++r) {
          if (r != 9 || c.op != &ChangeRow) {
            EXPECT_EQ(after[r], before[r]) << "row " << r + 1;
          }
        }
        if (after.size() > before.size()) {
          EXPECT_NE(after.back().find("zzz appended"), std::string::npos);
        }
        DATA4* data = d4open(&code_, dbf.c_str());
        ASSERT_NE(data, nullptr);
        d4close(data);
        if (!CheckFaults(dbf).empty()) {
          ++repaired;
          EXPECT_EQ(Reindex(&code_, dbf), 0);
          EXPECT_EQ(CheckFaults(dbf), std::vector<std::string>());
        }
      }
    }
    // Killed between the tags, the index disagrees with the table: the check must have seen it.
    EXPECT_GT(repaired, 0);
  }
}

// Another program cuts the index short or puts another file in its place under an open reader,
// whose reads come from a mapping of the file: each call answers, none ends the process.
TEST_F(EngineFaultTest, AnIndexCutShortUnderAReaderIsAnsweredNotFatal) {
  struct Case {
    const char* name;
    uintmax_t size;
    bool replace;
  };
  const Case kCases[] = {{"cut to nothing", 0, false},
                         {"cut to its header", 1024, false},
                         {"cut inside the tags", 3000, false},
                         {"replaced by a shorter file", 1536, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string dbf = Copy(dir);
    DATA4* data = d4open(&code_, dbf.c_str());
    ASSERT_NE(data, nullptr);
    d4tagSelect(data, d4tag(data, "T_NAME"));
    ASSERT_EQ(d4top(data), 0);
    ASSERT_EQ(d4skip(data, 5), 0);
    const std::string cdx = dir.File("t.cdx");
    if (c.replace) {
      const std::string other = dir.File("other.cdx");
      std::filesystem::copy_file(cdx, other);
      std::filesystem::resize_file(other, c.size);
      std::filesystem::rename(other, cdx);
    } else {
      std::filesystem::resize_file(cdx, c.size);
    }
    // Whatever each answers, the process is still here to ask the next one.
    d4skip(data, 1);
    d4skip(data, -3);
    d4top(data);
    d4bottom(data);
    d4seek(data, "name 3");
    d4goLow(data, 20, 1);
    f4assign(d4field(data, "NAME"), "changed under a cut index");
    d4flush(data);
    d4close(data);
  }
}

}  // namespace
}  // namespace sdx::xbase
