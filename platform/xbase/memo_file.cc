/*
 * Reads and appends memos in an FPT file. Open takes the block size from header bytes 6 and 7.
 * Create writes a 512-byte header that holds the first free block and the block size. Read finds a
 * memo at block × block size and trusts its 8-byte head only within the file's size. Write appends
 * under a one-byte lock at kMemoLockOffset: it reads the next-free block from header bytes 0 to 3,
 * writes the memo there and advances that value, so that writers sharing the file do not take the
 * same blocks.
 */
#include "platform/xbase/memo_file.h"

#include <chrono>
#include <thread>
#include <vector>

#include "platform/xbase/base_bytes.h"
#include "platform/xbase/base_codes.h"
#include "platform/xbase/lock_scheme.h"

namespace sdx::xbase {

namespace {

// Other writers hold the allocation lock only while they append one memo, so waiting for it is
// short; the bound keeps a stuck peer from hanging a request for ever.
constexpr int kLockAttempts = 10000;
// With 10000 attempts one millisecond apart, a writer waits about ten seconds before giving up.
constexpr auto kLockPause = std::chrono::milliseconds(1);

}  // namespace

MemoFile::MemoFile(OsFile file, uint32_t block_size)
    : file_(std::move(file)), block_size_(block_size) {}

Status MemoFile::Open(const std::string& path, bool read_only, std::unique_ptr<MemoFile>* out) {
  OsFile file;
  Status s = file.Open(path, read_only ? OsFile::Mode::kReadOnly : OsFile::Mode::kReadWrite);
  if (!s.ok()) return s;
  uint8_t header[8];
  s = file.ReadAt(0, header, sizeof(header));
  if (!s.ok()) return Status::Error(kErrMemo, "memo file " + path + " has no header");
  // The block size is big-endian, so bytes 0x00 0x40 give 64.
  uint32_t block_size = static_cast<uint32_t>(header[6]) << 8 | header[7];
  if (block_size == 0) return Status::Error(kErrMemo, "memo file " + path + " has block size 0");
  *out = std::make_unique<MemoFile>(std::move(file), block_size);
  return Status::Ok();
}

Status MemoFile::Create(const std::string& path, uint32_t block_size,
                        std::unique_ptr<MemoFile>* out) {
  if (block_size == 0 || block_size > 0xFFFF) return Status::Error(kErrParm, "bad block size");
  OsFile file;
  Status s = file.Open(path, OsFile::Mode::kCreateTruncate);
  if (!s.ok()) return Status::Error(kErrCreate, s.message());
  std::vector<uint8_t> header(kHeaderSize, 0);
  // The first free block is the header size rounded up to whole blocks: 512 / 64 = 8, while a
  // block size of 100 gives 6.
  PutBe32(header.data(), (kHeaderSize + block_size - 1) / block_size);
  header[6] = static_cast<uint8_t>(block_size >> 8);
  header[7] = static_cast<uint8_t>(block_size);
  s = file.WriteAt(0, header.data(), header.size());
  if (!s.ok()) return s;
  *out = std::make_unique<MemoFile>(std::move(file), block_size);
  return Status::Ok();
}

Status MemoFile::Read(uint32_t block, std::string* data) const {
  data->clear();
  // Block 0 is the empty memo, so the file is never touched for it.
  if (block == 0) return Status::Ok();
  const uint64_t offset = static_cast<uint64_t>(block) * block_size_;
  uint64_t size = 0;
  Status s = file_.Size(&size);
  if (!s.ok()) return s;
  // A block inside the 512-byte header is refused, and so is one that leaves no room for its
  // 8-byte head.
  if (offset < kHeaderSize || offset + 8 > size) {
    return Status::Error(kErrMemo, "memo block " + std::to_string(block) + " outside " + path());
  }
  uint8_t head[8];
  s = file_.ReadAt(offset, head, sizeof(head));
  if (!s.ok()) return s;
  const uint32_t length = GetBe32(head + 4);
  // The length is only trusted as far as the file reaches, so a corrupt length cannot make us
  // allocate more than the file holds.
  if (length > size - offset - 8) {
    return Status::Error(kErrMemo, "memo at block " + std::to_string(block) + " of " + path() +
                                       " is longer than the file");
  }
  data->resize(length);
  return file_.ReadAt(offset + 8, data->data(), length);
}

Status MemoFile::Write(std::string_view data, uint32_t* block) {
  *block = 0;
  if (data.empty()) return Status::Ok();
  // Sizes up to 0x7FFFFFFF are accepted; anything larger is refused before the lock is taken.
  if (data.size() > 0x7FFFFFFFu) return Status::Error(kErrMemo, "memo too long");
  Status locked = file_.TryLock(kMemoLockOffset, 1, true);
  // The first TryLock counts as attempt 1. Only kLocked is retried; any other error ends the loop.
  for (int i = 1; i < kLockAttempts && locked.code() == kLocked; ++i) {
    std::this_thread::sleep_for(kLockPause);
    locked = file_.TryLock(kMemoLockOffset, 1, true);
  }
  if (locked.code() == kLocked) {
    return Status::Error(kErrLock, "memo allocation lock of " + path() + " not granted");
  }
  if (!locked.ok()) return locked;

  uint8_t header[8];
  // If the header cannot be read, s carries the error: nothing is written, but the lock is still
  // released below.
  Status s = file_.ReadAt(0, header, sizeof(header));
  uint32_t next = GetBe32(header);
  const uint32_t first_free = (kHeaderSize + block_size_ - 1) / block_size_;
  // A next-free value that points into the header, such as 0, is raised to the first block after
  // it.
  if (s.ok() && next < first_free) next = first_free;
  // The 8-byte head plus the data, rounded up to blocks. With 64-byte blocks, "first memo" takes
  // (8 + 10 + 63) / 64 = 1 block and 200 bytes take 4.
  const uint64_t blocks = (8 + data.size() + block_size_ - 1) / block_size_;
  if (s.ok() && next + blocks > UINT32_MAX) s = Status::Error(kErrMemo, "memo file full");
  if (s.ok()) {
    std::vector<uint8_t> out(blocks * block_size_, 0);
    // The head holds type 1 and the length as big-endian, and the tail of the last block is left
    // zero.
    PutBe32(out.data(), 1);
    PutBe32(out.data() + 4, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + 8);
    s = file_.WriteAt(static_cast<uint64_t>(next) * block_size_, out.data(), out.size());
  }
  if (s.ok()) {
    uint8_t head[4];
    // The next-free value moves only after the memo has been written. A failed write leaves it
    // unchanged, so the same blocks are used again next time.
    PutBe32(head, static_cast<uint32_t>(next + blocks));
    s = file_.WriteAt(0, head, sizeof(head));
  }
  // The lock is released on every path that took it, before the block is reported.
  file_.Unlock(kMemoLockOffset, 1);
  if (s.ok()) *block = next;
  return s;
}

}  // namespace sdx::xbase
