#include "platform/xbase/cdx_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "platform/xbase/base_codes.h"
#include "platform/xbase/cdx_tree.h"

namespace sdx::xbase {
namespace {

constexpr int kMaxDepth = 32;

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// Walks one tree depth first, checking each page against its parent and collecting the pages
// of every level in key order for the sibling check.
class TreeChecker {
 public:
  TreeChecker(CdxFile* file, const std::string& what, uint32_t header_offset, uint8_t fill,
              bool unique, std::set<uint32_t>* used)
      : file_(file),
        what_(what),
        header_offset_(header_offset),
        fill_(fill),
        unique_(unique),
        used_(used) {}

  Status Run(uint64_t* count, std::vector<CdxEntry>* all) {
    std::shared_ptr<const CdxHeader> header;
    Status s = file_->ReadHeader(header_offset_, &header);
    if (!s.ok()) return Fail(header_offset_, s.message());
    key_length_ = header->key_length;
    all_ = all;
    for (uint32_t page : {header_offset_, header_offset_ + kCdxPageSize}) {
      if (!used_->insert(page).second) {
        return Fail(page, "header page also used elsewhere");
      }
    }
    CdxEntry max;
    s = Visit(header->root, 0, true, &max);
    if (!s.ok()) return s;
    for (size_t depth = 0; depth < levels_.size(); ++depth) {
      const std::vector<std::pair<uint32_t, CdxPage>>& level = levels_[depth];
      for (size_t i = 0; i < level.size(); ++i) {
        const uint32_t want_left = i == 0 ? kCdxNoPage : level[i - 1].first;
        const uint32_t want_right = i + 1 == level.size() ? kCdxNoPage : level[i + 1].first;
        if (level[i].second.left != want_left || level[i].second.right != want_right) {
          return Fail(level[i].first, "sibling links (" + Hex(level[i].second.left) + ", " +
                                          Hex(level[i].second.right) + ") should be (" +
                                          Hex(want_left) + ", " + Hex(want_right) + ")");
        }
      }
    }
    *count = count_;
    return Status::Ok();
  }

 private:
  Status Fail(uint32_t page, const std::string& what) {
    return Status::Error(kCdxErrorCorrupt, what_ + ": page " + Hex(page) + ": " + what);
  }

  Status Visit(uint32_t offset, int depth, bool root, CdxEntry* max) {
    if (depth > kMaxDepth) return Fail(offset, "tree deeper than any index, pointers loop");
    if (!used_->insert(offset).second) return Fail(offset, "page reached twice");
    std::shared_ptr<const CdxPage> page;
    Status s = file_->ReadPage(offset, key_length_, fill_, &page);
    if (!s.ok()) return Fail(offset, s.message());
    if (page->root() != root)
      return Fail(offset, root ? "root without root bit" : "stray root bit");
    if (levels_.size() <= static_cast<size_t>(depth)) levels_.resize(depth + 1);
    levels_[depth].emplace_back(offset, *page);
    if (page->leaf()) {
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      if (leaf_depth_ != depth) return Fail(offset, "leaves at different depths");
      if (page->entries.empty() && !root) return Fail(offset, "empty leaf in the tree");
      for (const CdxEntry& e : page->entries) {
        if (has_last_) {
          const int c = CdxComparePair(last_.key, last_.recno, e.key, e.recno);
          if (c >= 0) return Fail(offset, "keys out of order");
          if (unique_ && last_.key == e.key) return Fail(offset, "duplicate key in unique tag");
        }
        last_ = e;
        has_last_ = true;
        ++count_;
        if (all_ != nullptr) all_->push_back(e);
      }
      if (!page->entries.empty()) *max = page->entries.back();
      return Status::Ok();
    }
    for (const CdxEntry& e : page->entries) {
      CdxEntry child_max;
      s = Visit(e.child, depth + 1, false, &child_max);
      if (!s.ok()) return s;
      if (child_max.key != e.key || child_max.recno != e.recno) {
        return Fail(offset, "interior key differs from the last key of child " + Hex(e.child));
      }
    }
    *max = page->entries.back();
    return Status::Ok();
  }

  CdxFile* file_;
  std::string what_;
  uint32_t header_offset_;
  uint8_t fill_;
  bool unique_;
  std::set<uint32_t>* used_;
  uint32_t key_length_ = 0;
  int leaf_depth_ = -1;
  uint64_t count_ = 0;
  bool has_last_ = false;
  CdxEntry last_;
  std::vector<CdxEntry>* all_ = nullptr;
  std::vector<std::vector<std::pair<uint32_t, CdxPage>>> levels_;
};

// A disagreement between a tag and one record (0: an entry beyond the table's records); a
// note is a state writers leave that is no fault.
struct Finding {
  uint32_t recno = 0;
  std::string what;
  bool note = false;
};

// Records that disagree with the tag are collected up to this many; a tag with more is broken,
// not in flight, and these suffice to show it.
constexpr size_t kMaxFindings = 1000;

// Compares the tag's entries with records 1..`count` (only the records of `only`, when given)
// and lists each record's first disagreement, and the first entry beyond `count`, in
// `findings`, at most kMaxFindings of them.
Status CompareRecords(CdxTag* tag, const std::vector<CdxEntry>& entries, uint32_t count,
                      const CdxRecordSource& source, const std::set<uint32_t>* only,
                      std::vector<Finding>* findings) {
  const std::string what = "tag " + tag->name();
  // Comparing a few records (writers held off meanwhile) needs only their entries and, in a
  // unique tag, the owners of the keys they should have: no map of every entry.
  std::set<std::string> wanted_keys;
  if (only != nullptr && tag->unique()) {
    for (uint32_t recno : *only) {
      std::string key;
      bool in_tag = false;
      if (recno == 0 || recno > count) continue;
      Status s = source.KeyFor(*tag, recno, &key, &in_tag);
      if (!s.ok()) return s;
      if (in_tag) wanted_keys.insert(std::move(key));
    }
  }
  std::map<uint32_t, std::vector<const CdxEntry*>> by_record;
  std::map<std::string, uint32_t> owner;
  bool beyond = false;
  for (const CdxEntry& e : entries) {
    if (e.recno == 0 || e.recno > count) {
      if (!beyond) {
        findings->push_back({0,
                             what + ": entry for record " + std::to_string(e.recno) +
                                 ", beyond the table's " + std::to_string(count),
                             false});
      }
      beyond = true;
      continue;
    }
    if (only != nullptr && only->count(e.recno) == 0 && wanted_keys.count(e.key) == 0) continue;
    by_record[e.recno].push_back(&e);
    owner.emplace(e.key, e.recno);
  }
  std::vector<uint32_t> records;
  if (only == nullptr) {
    records.resize(count);
    for (uint32_t recno = 1; recno <= count; ++recno) records[recno - 1] = recno;
  } else {
    for (uint32_t recno : *only) {
      if (recno != 0 && recno <= count) records.push_back(recno);
    }
  }
  for (uint32_t recno : records) {
    if (findings->size() >= kMaxFindings) break;
    std::string key;
    bool in_tag = false;
    Status s = source.KeyFor(*tag, recno, &key, &in_tag);
    if (!s.ok()) return s;
    const auto it = by_record.find(recno);
    const size_t held = it == by_record.end() ? 0 : it->second.size();
    const std::string rec = what + ": record " + std::to_string(recno);
    const auto fault = [&](const char* text) { findings->push_back({recno, rec + text, false}); };
    if (!in_tag) {
      if (held != 0) fault(" is in the tag; its FOR is false");
    } else if (held > 1) {
      fault(" has several entries");
    } else if (held == 1) {
      if (it->second[0]->key != key) fault(" is filed under a key it does not have");
    } else if (!tag->unique()) {
      fault(" is missing from the tag");
    } else if (owner.count(key) == 0) {
      findings->push_back({recno,
                           rec + ": its key has no entry (the record that held it left the tag; "
                                 "a rebuild puts this one in)",
                           true});
    }
  }
  return Status::Ok();
}

// Walks the tag's tree, checking it, into `all` (when not null) and `count`.
Status WalkTag(CdxTag* tag, std::vector<CdxEntry>* all, uint64_t* count) {
  if (all != nullptr) all->clear();
  std::set<uint32_t> used;
  TreeChecker checker(tag->file(), "tag " + tag->name(), tag->info().header_offset,
                      CdxFillByte(tag->key_type()), tag->unique(), &used);
  return checker.Run(count, all);
}

// Tries to hold the writers of a live table off for this long, pausing a little longer after
// each refusal: an append or a change holds its locks for a few writes.
constexpr int kHoldAttempts = 200;
constexpr int kLongestPauseMs = 20;

// Checks the records of `findings` again under the index lock with their writers held off, and
// keeps in `findings` only what stays. When the writers never let go, the records are left
// unchecked and a note says so.
Status Recheck(CdxTag* tag, CdxRecordSource* source, const std::vector<CdxEntry>& walked,
               uint64_t walked_generation, std::vector<Finding>* findings,
               std::vector<std::string>* notes, CdxInFlight* in_flight) {
  std::set<uint32_t> records;
  for (const Finding& f : *findings) {
    if (f.recno != 0) records.insert(f.recno);
  }
  const std::vector<uint32_t> list(records.begin(), records.end());
  std::vector<CdxEntry> all;
  std::vector<Finding> again;
  for (int attempt = 0; attempt < kHoldAttempts; ++attempt) {
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(attempt, kLongestPauseMs)));
    }
    tag->file()->LockNextRead();
    Status s = tag->file()->Read([&] {
      const auto start = std::chrono::steady_clock::now();
      uint32_t count = 0;
      Status r = source->Hold(list, &count);
      if (!r.ok()) return r;
      again.clear();
      // An index no writer has touched since the first look still has the entries it walked
      // (any write moves the counter, which drops the cache and moves the generation): only
      // the records need reading again, and writers wait for no second walk.
      const bool unchanged = tag->file()->generation() == walked_generation;
      if (!unchanged) {
        uint64_t entries = 0;
        r = WalkTag(tag, &all, &entries);
      }
      if (r.ok())
        r = CompareRecords(tag, unchanged ? walked : all, count, *source, &records, &again);
      source->Release();
      in_flight->held += std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start);
      return r;
    });
    if (s.code() == kLocked) continue;
    if (!s.ok()) return s;
    in_flight->rechecked += static_cast<uint32_t>(findings->size());
    in_flight->records.insert(records.begin(), records.end());
    *findings = std::move(again);
    return Status::Ok();
  }
  in_flight->unsettled += static_cast<uint32_t>(findings->size());
  for (const Finding& f : *findings) {
    notes->push_back(f.what +
                     " while another program writes the table, which kept it locked "
                     "past every try: not checked again");
  }
  findings->clear();
  return Status::Ok();
}

}  // namespace

Status CheckCdxTag(CdxTag* tag, CdxRecordSource* source, std::vector<std::string>* notes,
                   uint64_t* entries, CdxInFlight* in_flight) {
  CdxInFlight unused;
  if (in_flight == nullptr) in_flight = &unused;
  // Passes over the whole tag: another one follows only when the first kMaxFindings records
  // that disagreed were all in flight, which leaves the rest unseen.
  constexpr int kPasses = 3;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::vector<CdxEntry> all;
    uint64_t count = 0;
    uint64_t generation = 0;
    Status s = tag->file()->Read([&] {
      generation = tag->file()->generation();
      return WalkTag(tag, source != nullptr ? &all : nullptr, &count);
    });
    if (!s.ok()) return s;
    if (entries != nullptr) *entries = count;
    if (source == nullptr) return Status::Ok();
    std::vector<Finding> findings;
    s = CompareRecords(tag, all, source->RecordCount(), *source, nullptr, &findings);
    if (!s.ok() || findings.empty()) return s;
    const bool more = findings.size() >= kMaxFindings;
    s = Recheck(tag, source, all, generation, &findings, notes, in_flight);
    if (!s.ok()) return s;
    for (const Finding& f : findings) {
      if (!f.note) return Status::Error(kCdxErrorCorrupt, f.what);
    }
    for (const Finding& f : findings) notes->push_back(f.what);
    if (!more) return Status::Ok();
  }
  notes->push_back("in each of " + std::to_string(kPasses) + " passes over " +
                   std::to_string(kMaxFindings) +
                   " records changed while checked: not every record was compared");
  return Status::Ok();
}

Status CheckCdxFile(CdxFile* file, const std::function<CdxKeyType(const CdxTagInfo&)>& key_type) {
  std::vector<CdxTagInfo> tags;
  Status s = file->ListTags(&tags);
  if (!s.ok()) return s;
  return file->Read([&] {
    std::set<uint32_t> used;
    uint64_t count = 0;
    Status r = TreeChecker(file, "tag directory", 0, ' ', true, &used).Run(&count, nullptr);
    for (size_t i = 0; r.ok() && i < tags.size(); ++i) {
      r = TreeChecker(file, "tag " + tags[i].name, tags[i].header_offset,
                      CdxFillByte(key_type(tags[i])), tags[i].header.unique(), &used)
              .Run(&count, nullptr);
    }
    if (!r.ok()) return r;
    uint32_t page = file->free_list();
    for (uint64_t hops = 0; page != 0 && page != kCdxNoPage; ++hops) {
      if (page % kCdxPageSize != 0 || page < kCdxHeaderSize ||
          uint64_t{page} + kCdxPageSize > file->file_size()) {
        return Status::Error(kCdxErrorCorrupt,
                             "free list: page " + Hex(page) + " outside the file");
      }
      if (!used.insert(page).second) {
        return Status::Error(kCdxErrorCorrupt,
                             "free list: page " + Hex(page) + " is in use or listed twice");
      }
      uint8_t link[4];
      r = file->ReadRaw(page, link, sizeof link);
      if (!r.ok()) return r;
      page = uint32_t{link[0]} | (uint32_t{link[1]} << 8) | (uint32_t{link[2]} << 16) |
             (uint32_t{link[3]} << 24);
    }
    return Status::Ok();
  });
}

}  // namespace sdx::xbase
