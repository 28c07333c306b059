/*
 * Reads and writes a tag's fixed header. ParseCdxHeader takes the root, free list, key length and
 * options from the front of the block, and the collation name, order and expression locations from
 * just before byte 512. It takes the expression text from the pool at byte 512 and reports values
 * that cannot hold as corruption. EncodeCdxHeader zeroes kCdxHeaderSize bytes and lays out the
 * same fields, with the key expression first in the pool and the FOR expression right after it.
 */
#include "platform/xbase/cdx_header.h"

#include <cstring>

#include "platform/xbase/base_bytes.h"
#include "platform/xbase/cdx_page.h"

namespace sdx::xbase {
namespace {

// Every header failure uses the corrupt error code, and its message starts with "index header: "
// so it can be told apart from page errors.
Status Corrupt(const std::string& what) {
  return Status::Error(kCdxErrorCorrupt, "index header: " + what);
}

// The expression pool starts at byte 512 of the header, and the offsets checked below keep every
// text within the 512 bytes that follow.
constexpr size_t kPool = 512;

}  // namespace

Status ParseCdxHeader(const uint8_t* bytes, uint64_t file_size, CdxHeader* header) {
  header->root = GetLe32(bytes);
  header->free_list = GetLe32(bytes + 4);
  header->key_length = GetLe16(bytes + 12);
  header->options = bytes[14];
  // The root must be page aligned, lie past the first two pages and lie inside the file; any other
  // value would make the tree code read a page that is not part of this tag.
  if (header->root % kCdxPageSize != 0 || header->root < 2 * kCdxPageSize ||
      header->root >= file_size) {
    return Corrupt("root page outside the file");
  }
  if (header->key_length < 1 || header->key_length > kCdxMaxKeyLength) {
    return Corrupt("key length out of range");
  }
  // The collation name takes up to 8 bytes and may have no terminator, so strnlen stops at 8.
  const char* collation = reinterpret_cast<const char*>(bytes + 494);
  header->collation.assign(collation, strnlen(collation, 8));
  const uint16_t order = GetLe16(bytes + 502);
  if (order > 1) return Corrupt("unknown order");
  header->descending = order == 1;
  const uint16_t for_at = GetLe16(bytes + 504);
  const uint16_t for_len = GetLe16(bytes + 506);
  const uint16_t key_at = GetLe16(bytes + 508);
  const uint16_t key_len = GetLe16(bytes + 510);
  const char* pool = reinterpret_cast<const char*>(bytes + kPool);
  // An empty text may sit at any pool offset up to the pool's end. A text that is not empty must
  // fit entirely inside the pool: at 500 with length 20, 20 > 512 - 500 is rejected. The text ends
  // at its first NUL within len.
  auto text = [&](uint16_t at, uint16_t len, std::string* out) {
    if (len == 0) {
      out->clear();
      return at <= kPool;
    }
    if (at >= kPool || len > kPool - at) return false;
    out->assign(pool + at, strnlen(pool + at, len));
    return true;
  };
  if (!text(key_at, key_len, &header->key_expression) ||
      !text(for_at, for_len, &header->for_expression)) {
    return Corrupt("expression outside the pool");
  }
  return Status::Ok();
}

Status EncodeCdxHeader(const CdxHeader& header, uint8_t* bytes) {
  std::memset(bytes, 0, kCdxHeaderSize);
  // Each length counts one terminating NUL, which the memset already supplies. A key "NAME" with
  // no FOR gives 5 + 1 = 6 bytes, well under the 512-byte pool.
  const size_t key_len = header.key_expression.size() + 1;
  const size_t for_len = header.for_expression.size() + 1;
  if (key_len + for_len > kPool) {
    return Status::Error(kCdxErrorCorrupt, "index expressions longer than the header holds");
  }
  PutLe32(bytes, header.root);
  // kCdxNoPage, meaning no free page, is stored on disk as 0.
  PutLe32(bytes + 4, header.free_list == kCdxNoPage ? 0 : header.free_list);
  PutLe16(bytes + 12, header.key_length);
  bytes[14] = header.options;
  bytes[15] = 0x01;
  PutLe16(bytes + 502, header.descending ? 1 : 0);
  // The FOR expression starts where the key's NUL ends. For the key "NAME", the FOR expression
  // sits at pool offset 5 with length 1, which ParseCdxHeader reads back as an empty FOR.
  PutLe16(bytes + 504, static_cast<uint32_t>(key_len));
  PutLe16(bytes + 506, static_cast<uint32_t>(for_len));
  PutLe16(bytes + 508, 0);
  PutLe16(bytes + 510, static_cast<uint32_t>(key_len));
  std::memcpy(bytes + kPool, header.key_expression.data(), header.key_expression.size());
  std::memcpy(bytes + kPool + key_len, header.for_expression.data(), header.for_expression.size());
  return Status::Ok();
}

}  // namespace sdx::xbase
