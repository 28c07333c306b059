/*
 * Converts 512-byte CDX pages to CdxPage values and back. An interior page is a plain array of
 * full keys. Each key is followed by a big-endian record number and child offset. A leaf has a
 * 24-byte header, then a packed entry array, then the key bytes left after compression, stored
 * from the page end downward. Each entry's bits give its record number, how many leading bytes it
 * shares with the previous key, and how many trailing fill bytes it drops. Pack and ShapeFor
 * choose those counts and widths for the encoder and for CdxLeafBytes and CdxLeafFill, which size
 * leaves before writers split entries among them.
 */
#include "platform/xbase/cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/xbase/base_bytes.h"
#include "platform/xbase/cdx_key.h"

namespace sdx::xbase {
namespace {

// The leaf header ends at byte 24. Bytes 0-11 are the page head, 12-13 the free byte count, 14-17
// the record mask, 18 and 19 the dup and trail masks, 20-22 the three bit widths and 23 the entry
// width.
constexpr size_t kLeafHeader = 24;
constexpr size_t kLeafArea = kCdxPageSize - kLeafHeader;  // 488
// Interior entries start after the 12-byte page head, which leaves 500 of the 512 bytes.
constexpr size_t kInteriorArea = 500;

// The 12-byte head every page starts with: attributes, entry count, left sibling, right sibling,
// all little-endian. The count is cut to 16 bits.
void PutPageHead(uint16_t attributes, size_t count, uint32_t left, uint32_t right, uint8_t* bytes) {
  PutLe16(bytes, attributes);
  PutLe16(bytes + 2, static_cast<uint16_t>(count));
  PutLe32(bytes + 4, left);
  PutLe32(bytes + 8, right);
}

// Bits needed to write v, and 0 for 0. For example, 10 gives 4 and 8000 gives 13.
int BitLength(uint64_t v) { return static_cast<int>(std::bit_width(v)); }

Status Corrupt(const std::string& what) {
  return Status::Error(kCdxErrorCorrupt, "index page: " + what);
}

uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Both scans below go eight bytes at a time while they can, since long keys are mostly
// shared lead and fill.
size_t TrailCount(const std::string& key, uint8_t fill) {
  // Multiplying by 0x0101010101010101 copies the fill byte into all eight byte lanes, so one
  // compare tests eight trailing bytes at once.
  const uint64_t fills = 0x0101010101010101ull * fill;
  // n counts fill bytes back from the key's end. A key made only of fill gives its full length.
  size_t n = 0;
  while (n + 8 <= key.size() && Load64(key.data() + key.size() - n - 8) == fills) n += 8;
  while (n < key.size() && static_cast<uint8_t>(key[key.size() - 1 - n]) == fill) ++n;
  return n;
}

size_t CommonPrefix(const char* a, const char* b, size_t length) {
  // Counts equal bytes from the start of both buffers, up to length. Both buffers must hold at
  // least length bytes.
  size_t n = 0;
  while (n + 8 <= length && Load64(a + n) == Load64(b + n)) n += 8;
  while (n < length && a[n] == b[n]) ++n;
  return n;
}

// Per-entry compression exactly as Visual FoxPro chooses it: the longest trailing run of fill
// bytes, and a shared prefix that reaches neither into that run nor past the bytes stored
// for the previous key.
struct Packed {
  // Leading bytes copied from the previous key instead of stored.
  size_t dup = 0;
  // Trailing fill bytes left out and restored on decode.
  size_t trail = 0;
};

// `prev` is null for a page's first entry.
Packed PackOne(const CdxEntry* prev, size_t prev_trail, const CdxEntry& cur, uint32_t key_length,
               uint8_t fill) {
  Packed p;
  p.trail = TrailCount(cur.key, fill);
  // A page's first entry has nothing to share, so only its trailing fill is dropped.
  if (prev == nullptr) return p;
  const size_t common = CommonPrefix(prev->key.data(), cur.key.data(), key_length);
  // Example with key length 4 and a space as fill: previous "AB  " (trail 2) and current "ABC "
  // (trail 1) share 2 bytes. So dup = min(2, 3, 2) = 2, and only "C" is stored.
  p.dup = std::min({common, key_length - p.trail, key_length - prev_trail});
  return p;
}

std::vector<Packed> Pack(const CdxEntry* entries, size_t count, uint32_t key_length, uint8_t fill) {
  std::vector<Packed> packed(count);
  for (size_t i = 0; i < count; ++i) {
    // Each entry's dup is capped by the previous entry's trail, so entries must be packed in page
    // order.
    packed[i] = i == 0
                    ? PackOne(nullptr, 0, entries[i], key_length, fill)
                    : PackOne(&entries[i - 1], packed[i - 1].trail, entries[i], key_length, fill);
  }
  return packed;
}

struct LeafShape {
  // db is the bit width of the dup count and also of the trail count. rb is the bit width of the
  // record number. bytes is the entry width.
  int db = 0;
  int rb = 0;
  int bytes = 0;
};

// The smallest entry width whose record-number field holds `max_rec`, the page's largest
// record number (three bytes for an empty page, as Visual FoxPro writes it).
bool ShapeFor(uint32_t max_rec, bool empty, uint32_t key_length, LeafShape* shape) {
  // Counts up to key_length must fit, so db is the bit width of the key length itself.
  shape->db = BitLength(key_length);
  if (empty) {
    shape->bytes = 3;
  } else {
    // Example: key length 10 and largest record 8000 give db = 4 and need = 8 + 13 = 21 bits. So
    // entries take 3 bytes, and rb = 24 - 8 = 16.
    const int need = 2 * shape->db + std::max(1, BitLength(max_rec));
    shape->bytes = (need + 7) / 8;
  }
  shape->rb = 8 * shape->bytes - 2 * shape->db;
  // Refuses a shape whose record field falls outside 1 to 32 bits, the same range DecodeLeaf
  // accepts.
  return shape->rb >= 1 && shape->rb <= 32;
}

bool ChooseShape(const CdxEntry* entries, size_t count, uint32_t key_length, LeafShape* shape) {
  uint32_t max_rec = 0;
  // The width depends on the largest record number on the page, not on the last one.
  for (size_t i = 0; i < count; ++i) max_rec = std::max(max_rec, entries[i].recno);
  return ShapeFor(max_rec, count == 0, key_length, shape);
}

Status DecodeLeaf(const uint8_t* bytes, uint32_t key_length, uint8_t fill, CdxPage* page,
                  size_t count) {
  // These header fields sit at fixed offsets. Each mask must equal the all-ones value of its
  // width, which is checked below.
  const uint16_t free_bytes = GetLe16(bytes + 12);
  const uint32_t rec_mask = GetLe32(bytes + 14);
  const uint8_t dup_mask = bytes[18];
  const uint8_t trail_mask = bytes[19];
  const int rb = bytes[20];
  const int db = bytes[21];
  const int tb = bytes[22];
  const int width = bytes[23];
  // The three fields must exactly fill the entry width in bytes.
  if (width < 1 || width > 8 || rb < 1 || rb > 32 || db > 8 || tb > 8 ||
      rb + db + tb != 8 * width) {
    return Corrupt("leaf bit widths do not add up");
  }
  if (rec_mask != static_cast<uint32_t>((uint64_t{1} << rb) - 1) || dup_mask != (1u << db) - 1 ||
      trail_mask != (1u << tb) - 1) {
    return Corrupt("leaf masks do not match their bit widths");
  }
  // count comes from the page head, so it is bounded before any entry is read.
  if (count * width > kLeafArea) return Corrupt("leaf key count overflows the page");
  // Key bytes are taken from the page end downward, one run per entry in entry order. array_end is
  // where the entry array stops.
  size_t pos = kCdxPageSize;
  const size_t array_end = kLeafHeader + count * width;
  // What the first key's duplicated bytes repeat; each later key repeats its predecessor's.
  const std::string blank(key_length, static_cast<char>(fill));
  page->entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint64_t v = 0;
    const uint8_t* e = bytes + kLeafHeader + i * width;
    // Entries are little-endian, so the highest byte is read first and shifted down.
    for (int b = width - 1; b >= 0; --b) v = (v << 8) | e[b];
    const uint32_t recno = static_cast<uint32_t>(v & rec_mask);
    const size_t dup = (v >> rb) & dup_mask;
    const size_t trail = (v >> (rb + db)) & trail_mask;
    // Counts that are too large would make len wrap around, so they are refused first.
    if (dup + trail > key_length) return Corrupt("leaf entry compresses more than its key");
    const size_t len = key_length - dup - trail;
    // The stored bytes must not reach into the entry array.
    if (pos < array_end + len) return Corrupt("leaf key bytes overlap the entry array");
    pos -= len;
    // Built in place: a page of a walked tag is decoded once per visit, and a key made apart
    // and then copied in cost three appends and two copies an entry.
    std::string& key = page->entries[i].key;
    key.resize(key_length);
    // The key is built in three parts: dup bytes from the previous key (for the first entry, from
    // the fill string), then the stored bytes, then trail fill bytes. Together they give exactly
    // key_length bytes.
    std::memcpy(key.data(), i == 0 ? blank.data() : page->entries[i - 1].key.data(), dup);
    std::memcpy(key.data() + dup, bytes + pos, len);
    std::memset(key.data() + dup + len, fill, trail);
    // Pairs must strictly increase, so two equal (key, recno) pairs count as corrupt too.
    if (i > 0 &&
        CdxComparePair(page->entries[i - 1].key, page->entries[i - 1].recno, key, recno) >= 0) {
      return Corrupt("leaf keys out of order");
    }
    page->entries[i].recno = recno;
  }
  // The recorded free space must equal the gap between the entry array and the lowest key bytes.
  if (free_bytes != pos - array_end) return Corrupt("leaf free byte count is wrong");
  return Status::Ok();
}

Status DecodeInterior(const uint8_t* bytes, uint32_t key_length, uint64_t file_size, CdxPage* page,
                      size_t count) {
  // Each interior entry is the full key plus a big-endian record number and child offset. With key
  // length 10, an entry takes 18 bytes, and 27 fit in a page.
  const size_t entry_size = key_length + 8;
  if (count * entry_size > kInteriorArea) return Corrupt("interior key count overflows the page");
  if (count == 0) return Corrupt("interior page without keys");
  page->entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + 12 + i * entry_size;
    CdxEntry& entry = page->entries[i];
    entry.key.assign(reinterpret_cast<const char*>(e), key_length);
    entry.recno = GetBe32(e + key_length);
    entry.child = GetBe32(e + key_length + 4);
    // A child must be a whole page inside the file and past the first two pages, which hold the
    // 1024-byte file header.
    if (entry.child % kCdxPageSize != 0 || entry.child < 2 * kCdxPageSize ||
        entry.child >= file_size) {
      return Corrupt("child pointer outside the file");
    }
    if (i > 0 && CdxComparePair(page->entries[i - 1].key, page->entries[i - 1].recno, entry.key,
                                entry.recno) >= 0) {
      return Corrupt("interior keys out of order");
    }
  }
  return Status::Ok();
}

}  // namespace

int CdxComparePair(const std::string& key_a, uint32_t rec_a, const std::string& key_b,
                   uint32_t rec_b) {
  // Equal keys are ordered by record number, so duplicates of one key have a fixed order and every
  // pair is distinct.
  const int c = CdxCompareKeys(key_a, key_b);
  if (c != 0) return c;
  if (rec_a == rec_b) return 0;
  return rec_a < rec_b ? -1 : 1;
}

Status DecodeCdxPage(const uint8_t* bytes, uint32_t key_length, uint8_t fill, uint64_t file_size,
                     CdxPage* page) {
  page->attributes = GetLe16(bytes);
  page->left = GetLe32(bytes + 4);
  page->right = GetLe32(bytes + 8);
  page->entries.clear();
  // Only the low three attribute bits are accepted.
  if (page->attributes > 7) return Corrupt("unknown page attributes");
  // kCdxNoPage marks a missing sibling. Any other sibling must meet the same bounds as a child.
  for (uint32_t sibling : {page->left, page->right}) {
    if (sibling != kCdxNoPage &&
        (sibling % kCdxPageSize != 0 || sibling < 2 * kCdxPageSize || sibling >= file_size)) {
      return Corrupt("sibling pointer outside the file");
    }
  }
  const size_t count = GetLe16(bytes + 2);
  // The leaf bit alone picks which layout is decoded.
  if (page->leaf()) return DecodeLeaf(bytes, key_length, fill, page, count);
  return DecodeInterior(bytes, key_length, file_size, page, count);
}

size_t CdxLeafBytes(const CdxEntry* entries, size_t count, uint32_t key_length, uint8_t fill) {
  LeafShape shape;
  // If no shape can hold the record numbers, this reports one byte more than a leaf has, so every
  // fit test fails.
  if (!ChooseShape(entries, count, key_length, &shape)) return kLeafArea + 1;
  size_t total = count * shape.bytes;
  const std::vector<Packed> packed = Pack(entries, count, key_length, fill);
  for (const Packed& p : packed) total += key_length - p.dup - p.trail;
  return total;
}

// Adding an entry never shrinks a leaf (its stored bytes are never negative and the entry width
// only grows), so the first entry that does not fit ends the leaf.
size_t CdxLeafFill(const CdxEntry* entries, size_t count, uint32_t key_length, uint8_t fill) {
  // Running totals (stored key bytes, previous trail, largest record so far) let each added entry
  // cost constant work.
  size_t stored = 0;
  size_t prev_trail = 0;
  uint32_t max_rec = 0;
  LeafShape shape;
  for (size_t n = 0; n < count; ++n) {
    const Packed p =
        PackOne(n == 0 ? nullptr : &entries[n - 1], prev_trail, entries[n], key_length, fill);
    // The shape is recomputed only when the largest record number grows. A wider entry then widens
    // all n + 1 entries, which the (n + 1) * shape.bytes term counts.
    if (n == 0 || entries[n].recno > max_rec) {
      max_rec = entries[n].recno;
      if (!ShapeFor(max_rec, false, key_length, &shape)) return n;
    }
    const size_t len = key_length - p.dup - p.trail;
    // Stops before the first entry that would take the total past 488 bytes.
    if ((n + 1) * shape.bytes + stored + len > kLeafArea) return n;
    stored += len;
    prev_trail = p.trail;
  }
  return count;
}

bool CdxPageFits(const CdxPage& page, uint32_t key_length, uint8_t fill) {
  if (page.leaf()) {
    return CdxLeafBytes(page.entries.data(), page.entries.size(), key_length, fill) <= kLeafArea;
  }
  // Interior pages are limited by entry count alone.
  return page.entries.size() <= CdxInteriorCapacity(key_length);
}

Status EncodeCdxLeaf(const CdxEntry* entries, size_t count, uint16_t attributes, uint32_t left,
                     uint32_t right, uint32_t key_length, uint8_t fill, uint8_t* bytes) {
  // The page is zeroed before the size check. So on failure the buffer holds zeros, and the gap
  // between entries and key bytes is written as zeros.
  std::memset(bytes, 0, kCdxPageSize);
  LeafShape shape;
  const bool shaped = ChooseShape(entries, count, key_length, &shape);
  const std::vector<Packed> packed = Pack(entries, count, key_length, fill);
  // Same total as CdxLeafBytes computes.
  size_t used = count * shape.bytes;
  for (const Packed& p : packed) used += key_length - p.dup - p.trail;
  if (!shaped || used > kLeafArea) return Corrupt("entries do not fit one page");
  PutPageHead(attributes, count, left, right, bytes);
  size_t pos = kCdxPageSize;
  for (size_t i = 0; i < count; ++i) {
    const size_t len = key_length - packed[i].dup - packed[i].trail;
    pos -= len;
    // Only the bytes after the shared prefix and before the trailing fill are stored.
    std::memcpy(bytes + pos, entries[i].key.data() + packed[i].dup, len);
    // Record number in the low rb bits, then dup, then trail. The value is written little-endian
    // over shape.bytes bytes.
    const uint64_t v = uint64_t{entries[i].recno} | (uint64_t{packed[i].dup} << shape.rb) |
                       (uint64_t{packed[i].trail} << (shape.rb + shape.db));
    for (int b = 0; b < shape.bytes; ++b) {
      bytes[kLeafHeader + i * shape.bytes + b] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
  // Free bytes run from the end of the entry array to the lowest stored key byte.
  PutLe16(bytes + 12, static_cast<uint16_t>(pos - kLeafHeader - count * shape.bytes));
  PutLe32(bytes + 14, static_cast<uint32_t>((uint64_t{1} << shape.rb) - 1));
  bytes[18] = static_cast<uint8_t>((1u << shape.db) - 1);
  // The trail mask and trail width reuse db, because ShapeFor gives both counts the same bit
  // width.
  bytes[19] = static_cast<uint8_t>((1u << shape.db) - 1);
  bytes[20] = static_cast<uint8_t>(shape.rb);
  bytes[21] = static_cast<uint8_t>(shape.db);
  bytes[22] = static_cast<uint8_t>(shape.db);
  bytes[23] = static_cast<uint8_t>(shape.bytes);
  return Status::Ok();
}

Status EncodeCdxPage(const CdxPage& page, uint32_t key_length, uint8_t fill, uint8_t* bytes) {
  const size_t count = page.entries.size();
  if (page.leaf()) {
    return EncodeCdxLeaf(page.entries.data(), count, page.attributes, page.left, page.right,
                         key_length, fill, bytes);
  }
  std::memset(bytes, 0, kCdxPageSize);
  // The page is zeroed first, so a refused interior page also leaves a zero buffer.
  if (!CdxPageFits(page, key_length, fill)) return Corrupt("entries do not fit one page");
  PutPageHead(page.attributes, count, page.left, page.right, bytes);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* e = bytes + 12 + i * (key_length + 8);
    std::memcpy(e, page.entries[i].key.data(), key_length);
    PutBe32(e + key_length, page.entries[i].recno);
    PutBe32(e + key_length + 4, page.entries[i].child);
  }
  return Status::Ok();
}

}  // namespace sdx::xbase
