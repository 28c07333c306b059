// The index integrity checker: page structure, key order, interior keys against their
// subtrees, sibling links on every level, entry counts, the free list, and (given a way to
// compute each record's key) that every record is in each tag exactly as its key and FOR
// say. Used by the `xbase` tool, the tests, and the table layer before it trusts an index.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/xbase/base_status.h"
#include "platform/xbase/cdx_file.h"
#include "platform/xbase/cdx_tag.h"

namespace sdx::xbase {

// The records an index is checked against, supplied by the table layer.
class CdxRecordSource {
 public:
  virtual ~CdxRecordSource() = default;
  virtual uint32_t RecordCount() const = 0;
  // The tag's key for record `recno` (full key length) and whether its FOR holds.
  virtual Status KeyFor(const CdxTag& tag, uint32_t recno, std::string* key,
                        bool* in_tag) const = 0;
  // Keeps other programs from appending and from changing `records` until Release, and
  // answers the record count read meanwhile. Never waits: kLocked while a writer holds one of
  // them. Records nobody else writes need no holding.
  virtual Status Hold(const std::vector<uint32_t>&, uint32_t* count) {
    *count = RecordCount();
    return Status::Ok();
  }
  virtual void Release() {}
};

// What a check did about writers of a live table. Records whose entries and contents disagree
// may be in flight (a writer has written the row but not yet every tag): they are checked again
// under the index lock with their writers held off (see CdxRecordSource::Hold), and only a
// disagreement that stays is a fault.
struct CdxInFlight {
  uint32_t rechecked = 0;             // records checked again once their writers let go, per tag
  std::set<uint32_t> records;         // the records among them, each once
  uint32_t unsettled = 0;             // records a writer kept locked past every try: left unchecked
  std::chrono::microseconds held{0};  // how long writers were held off, in all
};

// Checks one tag's tree; with a `source`, its entries against the records too. A problem is a
// kCdxErrorCorrupt status saying where and what; states that other writers leave behind and
// that are no fault (a unique key whose owner left the tag while a duplicate stays out) go to
// `notes`. `entries` (optional) receives the number of entries, `in_flight` (optional) what
// was checked again because writers were at work.
Status CheckCdxTag(CdxTag* tag, CdxRecordSource* source, std::vector<std::string>* notes,
                   uint64_t* entries = nullptr, CdxInFlight* in_flight = nullptr);

// Checks the directory, every tag's tree and the free list, and that no page is used twice.
// `key_type` gives the type of each tag's key expression.
Status CheckCdxFile(CdxFile* file, const std::function<CdxKeyType(const CdxTagInfo&)>& key_type);

}  // namespace sdx::xbase
