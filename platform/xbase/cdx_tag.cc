/*
 * Keeps a tag's tree in step with record changes and walks it through cursors. Each change first
 * pads or checks key lengths, then runs inside a CdxUpdateScope on the index file, and reads run
 * inside the file's Read calls. A unique tag refuses a key another record already holds before
 * anything is removed or inserted. Cursors remember their position, the file generation they saw
 * and the current (key, record number), so a step after a change finds the entry again by seeking.
 * Descending tags walk the ascending tree backwards, so each logical direction maps to a physical
 * one.
 */
#include "platform/xbase/cdx_tag.h"

namespace sdx::xbase {

Status CdxTag::NormalizeKey(std::string* key) const {
  // Character keys shorter than the tag are padded with spaces, so "AB" becomes ten bytes on a
  // length-10 tag. Other key types, and longer keys, must already have the exact length.
  if (key_type_ == CdxKeyType::kCharacter && key->size() < key_length()) {
    key->resize(key_length(), ' ');
  }
  if (key->size() != key_length()) {
    return Status::Error(kCdxErrorCorrupt, "key of " + std::to_string(key->size()) +
                                               " bytes for tag " + name() + " of " +
                                               std::to_string(key_length()));
  }
  return Status::Ok();
}

Status CdxTag::HeldByOther(const std::string& key, uint32_t recno) {
  // Only unique tags are checked. A seek on the key alone shows whether the key is present. The
  // same record holding the key is not a duplicate, so a record may keep its own key.
  if (!unique()) return Status::Ok();
  CdxPosition pos;
  CdxTarget target;
  target.key = key;
  Status s = tree_.Seek(target, &pos);
  if (s.ok() && pos.valid() && pos.entry().key == key && pos.entry().recno != recno) {
    s = Status::Error(kCdxErrorUnique, "duplicate key in unique tag " + name());
  }
  return s;
}

Status CdxTag::CheckUnique(std::string key, uint32_t recno) {
  Status s = NormalizeKey(&key);
  // A non-unique tag accepts any key of the right length without reading the tree.
  if (!s.ok() || !unique()) return s;
  return file_->Read([&] { return HeldByOther(key, recno); });
}

Status CdxTag::Insert(std::string key, uint32_t recno) {
  return Update(std::string(), false, std::move(key), true, recno);
}

Status CdxTag::Update(std::string old_key, bool old_in, std::string new_key, bool new_in,
                      uint32_t recno) {
  Status s;
  if (old_in) s = NormalizeKey(&old_key);
  if (s.ok() && new_in) s = NormalizeKey(&new_key);
  // Nothing changes when the record is in the tag neither before nor after, or stays in with the
  // same key.
  if (!s.ok() || (old_in == new_in && (!old_in || old_key == new_key))) return s;
  CdxUpdateScope update(file_);
  if (!update.status().ok()) return update.status();
  // The uniqueness check runs before the removal, so a refused key leaves the tree unchanged. The
  // scope is still finished.
  if (new_in) s = HeldByOther(new_key, recno);
  bool removed = false;
  if (s.ok() && old_in) s = tree_.Remove(old_key, recno, &removed);
  if (s.ok() && new_in) s = tree_.Insert(new_key, recno);
  Status finish = update.Finish();
  // A failed change is reported ahead of the scope's own status.
  return s.ok() ? finish : s;
}

Status CdxTag::Remove(std::string key, uint32_t recno, bool* removed) {
  bool local = false;
  // Callers may pass null for removed.
  if (removed == nullptr) removed = &local;
  *removed = false;
  Status s = NormalizeKey(&key);
  if (!s.ok()) return s;
  CdxUpdateScope update(file_);
  if (!update.status().ok()) return update.status();
  s = tree_.Remove(key, recno, removed);
  Status finish = update.Finish();
  return s.ok() ? finish : s;
}

Status CdxTag::Count(uint64_t* count) {
  return file_->Read([&] {
    *count = 0;
    CdxPosition pos;
    Status s = tree_.First(&pos);
    while (s.ok() && pos.valid()) {
      *count += pos.leaf->entries.size();
      // Whole leaves are counted at once. Jumping to the last entry makes Next cross to the next
      // leaf.
      pos.index = pos.leaf->entries.size() - 1;
      s = tree_.Next(&pos);
    }
    return s;
  });
}

Status CdxCursor::Finish(const CdxPosition& pos, State off_state) {
  pos_ = pos;
  // The generation and the entry's key and record number are saved so Step can later tell whether
  // the leaf is stale and find the entry again.
  generation_ = tag_->file()->generation();
  if (pos.valid()) {
    state_ = State::kOn;
    key_ = pos.entry().key;
    recno_ = pos.entry().recno;
  } else {
    state_ = off_state;
  }
  return Status::Ok();
}

uint32_t CdxCursor::RecordAhead(int distance) const {
  // 0 means no record: the cursor is off the tag, or the entry lies outside the current leaf. On a
  // descending tag, distance 2 looks two entries to the left.
  if (state_ != State::kOn || !pos_.valid()) return 0;
  const int64_t step = tag_->descending() ? -distance : distance;
  const int64_t index = static_cast<int64_t>(pos_.index) + step;
  if (index < 0 || index >= static_cast<int64_t>(pos_.leaf->entries.size())) return 0;
  return pos_.leaf->entries[static_cast<size_t>(index)].recno;
}

Status CdxCursor::First() {
  CdxPosition pos;
  CdxTree* tree = tag_->tree();
  Status s =
      tag_->file()->Read([&] { return tag_->descending() ? tree->Last(&pos) : tree->First(&pos); });
  if (!s.ok()) return s;
  return Finish(pos, State::kEof);
}

Status CdxCursor::Last() {
  CdxPosition pos;
  CdxTree* tree = tag_->tree();
  Status s =
      tag_->file()->Read([&] { return tag_->descending() ? tree->First(&pos) : tree->Last(&pos); });
  if (!s.ok()) return s;
  return Finish(pos, State::kEof);
}

Status CdxCursor::Next() {
  // With no position, or before the start, a forward step begins at the first entry. Past the end,
  // it stays put.
  if (state_ == State::kNone || state_ == State::kBof) return First();
  if (state_ == State::kEof) return Status::Ok();
  return Step(true);
}

Status CdxCursor::Prev() {
  if (state_ == State::kNone || state_ == State::kEof) return Last();
  if (state_ == State::kBof) return Status::Ok();
  return Step(false);
}

// A step from the current entry. When the file changed since the cursor last looked, the
// entry is found again by its (key, record number); if it is gone, the step lands on its
// neighbour in the direction of travel.
Status CdxCursor::Step(bool forward) {
  // On a descending tag, forward is backward in the tree.
  const bool physical_forward = forward != tag_->descending();
  CdxTree* tree = tag_->tree();
  CdxPosition pos;
  bool within_leaf = false;
  Status s = tag_->file()->Read([&] {
    if (generation_ == tag_->file()->generation()) {
      // Most steps stay on the leaf the cursor stands on, which is still current: only the
      // index moves, and the leaf is not shared once more.
      within_leaf = physical_forward ? pos_.index + 1 < pos_.leaf->entries.size() : pos_.index > 0;
      if (within_leaf) {
        pos_.index = physical_forward ? pos_.index + 1 : pos_.index - 1;
        return Status::Ok();
      }
    }
    pos = pos_;
    // The file is unchanged but the cursor stands at the leaf's edge, so the tree moves on to the
    // sibling leaf.
    if (generation_ == tag_->file()->generation()) {
      return physical_forward ? tree->Next(&pos) : tree->Prev(&pos);
    }
    CdxTarget target;
    target.key = key_;
    target.exact_recno = true;
    target.recno = recno_;
    Status r = tree->Seek(target, &pos);
    if (!r.ok()) return r;
    const bool same = pos.valid() && pos.entry().recno == recno_ && pos.entry().key == key_;
    // Forward: if the entry is still there, step past it. If it is gone, the seek has already
    // landed on the entry after it.
    if (physical_forward) return same ? tree->Next(&pos) : r;
    // Backward: the seek lands at or after the old entry, so the entry before it is wanted. If the
    // seek landed past the end of the tree, the last entry is wanted.
    return pos.valid() ? tree->Prev(&pos) : tree->Last(&pos);
  });
  if (!s.ok()) return s;
  if (within_leaf) {
    key_ = pos_.entry().key;
    recno_ = pos_.entry().recno;
    return Status::Ok();
  }
  return Finish(pos, forward ? State::kEof : State::kBof);
}

Status CdxCursor::Seek(std::string_view key, bool* exact) {
  *exact = false;
  // Keys longer than the tag are cut to its length. Shorter keys match as a prefix.
  key = key.substr(0, tag_->key_length());
  CdxTree* tree = tag_->tree();
  CdxPosition pos;
  Status s = tag_->file()->Read([&] {
    CdxTarget target;
    target.key = std::string(key);
    // A descending walk meets equal keys from the highest record number down, so its first
    // match is the physically last entry not above the key.
    target.after = tag_->descending();
    Status r = tree->Seek(target, &pos);
    if (!r.ok() || !tag_->descending()) return r;
    return pos.valid() ? tree->Prev(&pos) : tree->Last(&pos);
  });
  // exact compares only the given prefix, so seeking "AB" lands exactly on a key that starts with
  // "ABC".
  if (!s.ok()) return s;
  *exact = pos.valid() && pos.entry().key.compare(0, key.size(), key) == 0;
  return Finish(pos, State::kEof);
}

Status CdxCursor::SeekEntry(std::string_view key, uint32_t recno, bool* found) {
  *found = false;
  std::string full(key);
  // Unlike Seek, the key is padded or checked to full length, and found needs both the key and the
  // record number to match.
  Status s = tag_->NormalizeKey(&full);
  if (!s.ok()) return s;
  CdxTree* tree = tag_->tree();
  CdxPosition pos;
  s = tag_->file()->Read([&] {
    CdxTarget target;
    target.key = full;
    target.exact_recno = true;
    target.recno = recno;
    return tree->Seek(target, &pos);
  });
  if (!s.ok()) return s;
  *found = pos.valid() && pos.entry().recno == recno && pos.entry().key == full;
  return Finish(pos, State::kEof);
}

}  // namespace sdx::xbase
