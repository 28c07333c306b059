// The table calls: navigation, record locks, appending, flushing and deletion marks. Every move
// goes through Position(), the one place where the current order (record numbers, or the
// production index's selected tag) is applied.
#include <cstring>

#include "platform/xbase/engine_position.h"
#include "platform/xbase/engine_types.h"
#include "platform/xbase/field_value.h"

using sdx::xbase::kBof;
using sdx::xbase::kEntry;
using sdx::xbase::kEof;
using sdx::xbase::kErrLock;
using sdx::xbase::kErrMemory;
using sdx::xbase::kErrParm;
using sdx::xbase::kErrParmNull;
using sdx::xbase::kLocked;
using sdx::xbase::kSuccess;
using sdx::xbase::NoThrow;
using sdx::xbase::Status;

namespace {

void BlankRecord(DATA4* data) {
  std::memset(data->record.data(), ' ', data->record.size());
  for (const auto& f : data->table->fields()) sdx::xbase::BlankField(f, data->record.data());
  ++data->generation;
}

}  // namespace

namespace sdx::xbase {

int PositionPastEnd(DATA4* data) {
  uint32_t count = 0;
  // The count is read from the header rather than taken as known, so the end position reflects the
  // table as stored now.
  Status s = data->table->ReadRecordCount(&count);
  if (!s.ok()) return data->context().Fail(s);
  // Past the end the record buffer holds a blank row, so field reads at eof see blanks rather than
  // the last row visited.
  BlankRecord(data);
  // The past-end position is one beyond the last row: with 60 rows stored, rec_no becomes 61.
  data->rec_no = count + 1;
  data->eof = true;
  return kEof;
}

int LoadRecord(DATA4* data, uint32_t record) {
  Status s = data->table->ReadRecord(record, data->record.data());
  if (!s.ok()) return data->context().Fail(s);
  // The stored copy is kept only when an index exists, because only the index needs the old bytes:
  // d4flush hands them to BeginChange and RecordChanged as the row's old keys, and DropChanges
  // restores from them.
  if (data->index != nullptr) data->stored = data->record;
  // Bumping the generation makes every field's memo_generation stale, so WriteChanges skips memos
  // that were staged against a previous record.
  ++data->generation;
  data->rec_no = record;
  data->eof = false;
  data->bof = false;
  return kSuccess;
}

}  // namespace sdx::xbase

namespace {

using sdx::xbase::LoadRecord;
using sdx::xbase::PositionPastEnd;

// Whether `record` exists, reading the header only when the known count does not settle it.
Status RecordExists(DATA4* data, uint32_t record, bool* exists) {
  *exists = false;
  // Record 0 is never a row; callers use it to mean no target.
  if (record == 0) return Status::Ok();
  // The header is read only when the asked record lies beyond what is already known. The count
  // itself is unused; the comparison after the read goes by known_count().
  if (record > data->table->known_count()) [[unlikely]] {
    uint32_t count = 0;
    Status s = data->table->ReadRecordCount(&count);
    if (!s.ok()) return s;
  }
  *exists = record <= data->table->known_count();
  return Status::Ok();
}

// kNext and kPrevious are single steps; d4skip repeats them to move further.
enum class Move { kTop, kBottom, kNext, kPrevious };

// Where a move that found no record leaves the cursor.
int NoTarget(DATA4* data, Move move) {
  // A step back from a real row that finds nothing keeps that row loaded and only raises bof.
  if (move == Move::kPrevious && !data->eof) {
    // Before the first record: stay on it, flagged.
    data->bof = true;
    return kBof;
  }
  // Every other miss lands past the end. Top, bottom and a step back from eof also raise bof, so
  // an empty table reports both eof and bof.
  int rc = PositionPastEnd(data);
  if (rc == kEof && move != Move::kNext) data->bof = true;
  return rc;
}

// A move in the selected tag's order. The record is read after the index was asked, so a
// record that another process changed in between is noticed (its key no longer where the tag
// had it) and the move made again from the same place, once that writer is done.
int PositionInOrder(DATA4* data, sdx::xbase::TableIndex* order, Move move) {
  // The starting row is copied first because LoadRecord overwrites data->record on each attempt,
  // while Next needs the original key to find the neighbour.
  std::vector<uint8_t>& from = data->move_from;
  from.assign(data->record.begin(), data->record.end());
  // These stay fixed across attempts, so every retry asks from the same starting row and key.
  const uint32_t from_record = data->rec_no;
  const bool from_eof = data->eof;
  for (int attempt = 0;; ++attempt) {
    uint32_t target = 0;
    Status s;
    switch (move) {
      case Move::kTop:
        s = order->First(&target);
        break;
      case Move::kBottom:
        s = order->Last(&target);
        break;
      case Move::kNext:
      case Move::kPrevious:
        // Stepping back from eof means the last entry in tag order. Stepping forward from eof
        // finds nothing.
        if (from_eof && move == Move::kPrevious) {
          s = order->Last(&target);
        } else if (from_eof) {
          target = 0;
        } else {
          s = order->Next(from_record, from.data(), move == Move::kNext ? 1 : -1, &target);
        }
        break;
    }
    if (!s.ok()) return data->context().Fail(s);
    if (target == 0) {
      // An earlier attempt has already loaded another row. The starting row is reloaded so that
      // NoTarget leaves the cursor where the move began.
      if (attempt > 0 && !from_eof) {
        int rc = LoadRecord(data, from_record);
        if (rc != kSuccess) return rc;
      }
      return NoTarget(data, move);
    }
    int rc = LoadRecord(data, target);
    // The attempt is accepted once Current confirms that the loaded row matches where the tag had
    // it, or when the load failed, or after kIndexMoveAttempts tries. In that last case the last
    // row read stays loaded.
    if (rc != kSuccess || order->Current(target, data->record.data()) ||
        attempt + 1 >= sdx::xbase::kIndexMoveAttempts) {
      return rc;
    }
  }
}

// The one place that applies the current order.
int Position(DATA4* data, Move move) {
  // Pending edits are written before moving. d4flush returns success without writing while
  // appending, and the next line then drops the append mode, so moving abandons an unfinished
  // append.
  int rc = data->changed ? d4flush(data) : kSuccess;
  if (rc < 0) return rc;
  data->appending = false;
  sdx::xbase::TableIndex* order =
      data->index != nullptr && data->index->HasSelectedOrder() ? data->index.get() : nullptr;
  uint32_t target = 0;
  Status s;
  if (order != nullptr) {
    return PositionInOrder(data, order, move);
  } else {
    uint32_t count = 0;
    switch (move) {
      case Move::kTop:
        target = 1;
        break;
      case Move::kBottom:
        s = data->table->ReadRecordCount(&count);
        target = count;
        break;
      case Move::kNext:
        // In record order, a step forward from eof has no target. A step back from eof starts at
        // the current last row.
        target = data->eof ? 0 : data->rec_no + 1;
        break;
      case Move::kPrevious:
        if (data->eof) {
          s = data->table->ReadRecordCount(&count);
          target = count;
        } else {
          target = data->rec_no - 1;
        }
        break;
    }
    if (!s.ok()) return data->context().Fail(s);
    bool exists = false;
    // Each candidate is checked against the table's size. A step past the last row, or back from
    // row 1 to 0, therefore ends in NoTarget.
    s = RecordExists(data, target, &exists);
    if (!s.ok()) return data->context().Fail(s);
    if (!exists) target = 0;
  }

  if (target == 0) return NoTarget(data, move);
  // A walk in record order reads the table front to back (or back to front): ask for the
  // record a few steps on now, so that its memory is on its way when the walk gets there.
  constexpr uint32_t kAhead = sdx::xbase::DbfTable::kPrefetchDistance;
  if (move == Move::kNext) data->table->PrefetchRecord(target + kAhead);
  // The guard keeps the unsigned subtraction from wrapping below record 1.
  if (move == Move::kPrevious && target > kAhead) data->table->PrefetchRecord(target - kAhead);
  return LoadRecord(data, target);
}

// Forgets a change the index refused: the record is as stored again, its memos read anew.
void DropChanges(DATA4* data) {
  // The whole buffer goes back to the last stored bytes, which were kept only when an index
  // exists.
  data->record = data->stored;
  ++data->generation;
  for (auto& field : data->fields) field->memo_changed = false;
}

// Writes the current record's pending memos into the memo file and their pointers into the
// record.
int WriteChanges(DATA4* data) {
  for (auto& field : data->fields) {
    if (!field->memo_changed) continue;
    // A memo staged for an older generation is not written, but its changed flag is still cleared
    // below.
    if (field->memo_generation == data->generation) {
      uint32_t block = 0;
      // An empty memo needs no memo file and writes pointer 0.
      if (!field->memo.empty()) {
        if (data->table->memo() == nullptr) {
          return data->context().Fail(Status::Error(sdx::xbase::kErrMemo, "no memo file"));
        }
        Status s = data->table->memo()->Write(field->memo, &block);
        if (!s.ok()) return data->context().Fail(s);
      }
      const auto& layout = field->layout();
      sdx::xbase::WriteMemoPointer(block, layout.width, data->record.data() + layout.offset);
    }
    field->memo_changed = false;
  }
  return kSuccess;
}

}  // namespace

extern "C" {

int d4flush(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  // An append buffer is never flushed here; d4append writes it instead.
  if (!data->changed || data->appending) return kSuccess;
  return NoThrow(kErrMemory, [&] {
    // The flag is cleared before the write, so a failed flush is not tried again by the next move
    // or flush.
    data->changed = false;
    // Past the end, and in the rec_no 0 append buffer, there is no row to write.
    if (data->eof || data->rec_no == 0) return kSuccess;
    sdx::xbase::TableIndex* index = data->index.get();
    if (index != nullptr) {
      // The index is told of the change before any file is written, so a refusal costs nothing on
      // disk: the edit is simply dropped.
      Status s = index->BeginChange(data->rec_no, data->stored.data(), data->record.data());
      if (!s.ok()) {
        DropChanges(data);
        return data->context().Fail(s);
      }
    }
    // Memos go first so that the record written below carries their new block pointers.
    int rc = WriteChanges(data);
    if (rc < 0) {
      if (index != nullptr) index->CancelChange();
      return rc;
    }
    Status s = data->table->WriteRecord(data->rec_no, data->record.data());
    if (s.ok() && index != nullptr) {
      s = index->RecordChanged(data->rec_no, data->stored.data(), data->record.data());
    }
    if (!s.ok()) {
      // A kErrIndex from writing the row or updating the tags leaves the new row in place; every
      // other failure rewrites the stored bytes.
      if (s.code() == sdx::xbase::kErrIndex) {
        // Past undoing: the row stays as written and the answer says the index may disagree.
        data->stored = data->record;
      } else {
        // The row goes back to its stored bytes, as the tags did: the change is not made.
        if (!data->table->WriteRecord(data->rec_no, data->stored.data()).ok() && index != nullptr) {
          // If the row cannot be put back, the index's answer for this failure replaces the
          // status.
          s = index->Disagreement(s);
        }
        DropChanges(data);
      }
      // CancelChange runs on every failing path after BeginChange.
      if (index != nullptr) index->CancelChange();
      return data->context().Fail(s);
    }
    if (index != nullptr) data->stored = data->record;
    return kSuccess;
  });
}

// The trailing short is ignored. A record that does not exist answers kEntry and leaves the cursor
// untouched, but the flush has already happened.
int d4goLow(DATA4* data, long record, short) {
  if (data == nullptr) return kErrParmNull;
  return NoThrow(kErrMemory, [&] {
    int rc = d4flush(data);
    if (rc < 0) return rc;
    bool exists = false;
    // The range check keeps negative and oversized values from reaching the uint32_t cast.
    if (record > 0 && record <= static_cast<long>(UINT32_MAX)) {
      Status s = RecordExists(data, static_cast<uint32_t>(record), &exists);
      if (!s.ok()) return data->context().Fail(s);
    }
    if (!exists) return kEntry;
    data->appending = false;
    // A direct go bypasses the selected tag and loads by record number.
    return LoadRecord(data, static_cast<uint32_t>(record));
  });
}

int d4top(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  return NoThrow(kErrMemory, [&] { return Position(data, Move::kTop); });
}

int d4bottom(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  return NoThrow(kErrMemory, [&] { return Position(data, Move::kBottom); });
}

// A count of 0 returns success without flushing or moving.
int d4skip(DATA4* data, long count) {
  if (data == nullptr) return kErrParmNull;
  return NoThrow(kErrMemory, [&] {
    int rc = kSuccess;
    const Move move = count >= 0 ? Move::kNext : Move::kPrevious;
    // Moves one row at a time and stops at the first answer other than success. For example,
    // skipping 5 from row 58 of 60 loads 59 and 60, then the third step answers kEof.
    for (long i = count >= 0 ? count : -count; i > 0 && rc == kSuccess; --i) {
      rc = Position(data, move);
    }
    return rc;
  });
}

int d4eof(DATA4* data) { return data != nullptr && data->eof ? 1 : 0; }
int d4bof(DATA4* data) { return data != nullptr && data->bof ? 1 : 0; }
long d4recNoLow(DATA4* data) { return data == nullptr ? -1 : static_cast<long>(data->rec_no); }

long _d4recCountDo2(DATA4* data, int) {
  if (data == nullptr) return kErrParmNull;
  uint32_t count = 0;
  Status s = data->table->ReadRecordCount(&count);
  if (!s.ok()) return data->context().Fail(s);
  return static_cast<long>(count);
}

int d4lockInternal(DATA4* data, unsigned long record, char, int) {
  if (data == nullptr) return kErrParmNull;
  // Record numbers run from 1 to UINT32_MAX, so 0 and larger values are refused before any lock
  // call.
  if (record == 0 || record > UINT32_MAX) return kErrParm;
  return NoThrow(kErrMemory, [&] {
    Status s = data->table->LockRecord(static_cast<uint32_t>(record));
    // kLocked passes through unchanged; every other status goes through the context's failure
    // handling.
    return s.code() == kLocked ? kLocked : data->context().Fail(s);
  });
}

int d4lockAppend(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  return NoThrow(kErrMemory, [&] {
    Status s = data->table->HoldHeaderLock();
    return s.code() == kLocked ? kLocked : data->context().Fail(s);
  });
}

int d4unlock(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  int rc = d4flush(data);
  // Locks are released even when the flush failed, and the flush's error is still returned.
  data->table->UnlockAll();
  return rc < 0 ? rc : kSuccess;
}

int d4lockTest(DATA4* data, long record) {
  if (data == nullptr || record <= 0 || record > static_cast<long>(UINT32_MAX)) return 0;
  return data->table->HoldsRecordLock(static_cast<uint32_t>(record)) ? 1 : 0;
}

int d4lockSchemeSet(DATA4* data, int scheme) {
  if (data == nullptr) return kErrParmNull;
  // The scheme cannot change while any lock is held under the current one.
  if (data->table->HoldsAnyLock()) return kErrLock;
  if (scheme != LOCK4VFP && scheme != LOCK4CLIPPER) return kErrParm;
  data->table->set_lock_scheme(scheme == LOCK4VFP ? sdx::xbase::LockScheme::kVfp
                                                  : sdx::xbase::LockScheme::kClipper);
  return kSuccess;
}

int d4appendStart(DATA4* data, short use_memo_entries) {
  if (data == nullptr) return kErrParmNull;
  return NoThrow(kErrMemory, [&] {
    int rc = d4flush(data);
    if (rc < 0) return rc;
    // The new record starts as a copy of the current one; its memos are its own, empty unless
    // asked to copy them.
    for (auto& field : data->fields) {
      if (!sdx::xbase::IsMemoType(field->layout().type)) continue;
      // Memos are copied only from a real current row. f4memoStr loads the text, and marking it
      // changed makes d4append write it into a block of its own.
      if (use_memo_entries && !data->eof && data->rec_no != 0) {
        f4memoStr(field.get());
        field->memo_changed = true;
      } else {
        field->memo.clear();
        field->memo_changed = false;
        sdx::xbase::WriteMemoPointer(0, field->layout().width,
                                     data->record.data() + field->layout().offset);
      }
      // Matching the current generation is what lets WriteChanges write these memos at append
      // time.
      field->memo_generation = data->generation;
    }
    data->appending = true;
    // rec_no 0 marks the append buffer, which d4flush then skips.
    data->rec_no = 0;
    // The new row starts undeleted even when copied from a deleted one.
    data->record[0] = ' ';
    return kSuccess;
  });
}

int d4blank(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  if (int rc = data->Writable(); rc != kSuccess) return rc;
  // The deletion flag is saved and restored around the blanking so that it survives d4blank.
  const char deleted = static_cast<char>(data->record[0]);
  BlankRecord(data);
  data->record[0] = static_cast<uint8_t>(deleted);
  for (auto& field : data->fields) {
    field->memo.clear();
    field->memo_generation = data->generation;
    // Memo fields are marked changed so that the next write stores pointer 0 for them.
    field->memo_changed = sdx::xbase::IsMemoType(field->layout().type);
  }
  data->changed = true;
  return kSuccess;
}

int d4append(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  // Only valid after d4appendStart.
  if (!data->appending) return kErrParm;
  return NoThrow(kErrMemory, [&] {
    sdx::xbase::TableIndex* index = data->index.get();
    if (index != nullptr) {
      // For a new row there is no record number and no old key, hence 0 and nullptr.
      Status s = index->BeginChange(0, nullptr, data->record.data());
      if (!s.ok()) return data->context().Fail(s);
    }
    int rc = WriteChanges(data);
    uint32_t record = 0;
    Status s;
    // The row is appended only after its memos are written, so it carries their pointers.
    if (rc >= 0) s = data->table->Append(data->record.data(), &record);
    if (rc < 0 || !s.ok()) {
      if (index != nullptr) index->CancelChange();
      return rc < 0 ? rc : data->context().Fail(s);
    }
    if (index != nullptr) {
      s = index->RecordAppended(record, data->record.data());
      if (!s.ok() && s.code() != sdx::xbase::kErrIndex) {
        // Taken back, as the tags were: the append is not made and may be tried again.
        if (!data->table->RemoveAppended(record).ok()) s = index->Disagreement(s);
      }
      // CancelChange runs once the tags have answered, whether or not they succeeded.
      index->CancelChange();
      if (!s.ok() && s.code() != sdx::xbase::kErrIndex) return data->context().Fail(s);
      // The stored copy now matches the new row, so a later edit and flush sees the right old
      // keys.
      data->stored = data->record;
    }
    data->appending = false;
    data->changed = false;
    data->rec_no = record;
    data->eof = false;
    data->bof = false;
    // The row stands, counted; the index may disagree with it (reindex repairs that).
    return s.ok() ? kSuccess : data->context().Fail(s);
  });
}

int d4changed(DATA4* data, int flag) {
  if (data == nullptr) return kErrParmNull;
  const int previous = data->changed ? 1 : 0;
  // A negative flag only queries; the previous value is returned in every case.
  if (flag >= 0) data->changed = flag != 0;
  return previous;
}

int d4delete(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  if (int rc = data->Writable(); rc != kSuccess) return rc;
  // Byte 0 is the deletion flag. The mark reaches the file at the next flush.
  data->record[0] = '*';
  data->changed = true;
  return kSuccess;
}

int d4recall(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  if (int rc = data->Writable(); rc != kSuccess) return rc;
  data->record[0] = ' ';
  data->changed = true;
  return kSuccess;
}

// A null handle reads as not deleted.
int d4deleted(DATA4* data) { return data != nullptr && data->record[0] == '*' ? 1 : 0; }

short d4numFields(DATA4* data) {
  return data == nullptr ? 0 : static_cast<short>(data->fields.size());
}

FIELD4* d4field(DATA4* data, const char* name) {
  if (data == nullptr || name == nullptr) return nullptr;
  const sdx::xbase::FieldLayout* layout = data->table->FindField(name);
  if (layout == nullptr) {
    data->context().error_code.store(sdx::xbase::kErrFieldName);
    return nullptr;
  }
  // The layout's position in the table's field list is used as the index into data->fields, so
  // both lists must be in the same order.
  return data->fields[static_cast<size_t>(layout - data->table->fields().data())].get();
}

FIELD4* d4fieldJ(DATA4* data, short number) {
  // Field numbers are 1-based: 1 is data->fields[0].
  if (data == nullptr || number < 1 || static_cast<size_t>(number) > data->fields.size()) {
    return nullptr;
  }
  return data->fields[static_cast<size_t>(number - 1)].get();
}

const char* d4fileName(DATA4* data) {
  // The returned pointer belongs to the table's path string.
  return data == nullptr ? nullptr : data->table->path().c_str();
}

int d4readOnly(DATA4* data) { return data != nullptr && data->table->read_only() ? 1 : 0; }

char* d4record(DATA4* data) {
  return data == nullptr ? nullptr : reinterpret_cast<char*>(data->record.data());
}

unsigned long d4recWidth(DATA4* data) {
  return data == nullptr ? 0 : static_cast<unsigned long>(data->record.size());
}

long d4versionStamp(DATA4* data) {
  if (data == nullptr) return kErrParmNull;
  uint32_t stamp = 0;
  Status s = data->table->ReadVersionStamp(&stamp);
  if (!s.ok()) return data->context().Fail(s);
  return static_cast<long>(stamp);
}

int d4versionStampSet(DATA4* data, long stamp) {
  if (data == nullptr) return kErrParmNull;
  // The stamp must fit in 32 unsigned bits; negative values are refused.
  if (stamp < 0 || stamp > static_cast<long>(UINT32_MAX)) return kErrParm;
  return NoThrow(kErrMemory, [&] {
    return data->context().Fail(data->table->WriteVersionStamp(static_cast<uint32_t>(stamp)));
  });
}

}  // extern "C"
