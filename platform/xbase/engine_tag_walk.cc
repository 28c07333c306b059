// The tag walk: a TAG4's own cursor over its entries, moved and read without loading records.
// The cursor reads the index through CdxFile::Read, so every step sees the file as it is now
// and repositions by its entry when another process changed it.
#include <memory>

#include "platform/xbase/cdx_key.h"
#include "platform/xbase/cdx_tag.h"
#include "platform/xbase/engine_index_calls.h"
#include "platform/xbase/engine_types.h"
#include "platform/xbase/production_index.h"

using sdx::xbase::CdxCursor;
using sdx::xbase::kErrMemory;
using sdx::xbase::kErrParmNull;
using sdx::xbase::kSuccess;
using sdx::xbase::NoThrow;
using sdx::xbase::Status;

namespace {

// Where the walk stands after a move that answered `s`.
int Answer(TAG4* tag, const Status& s) {
  if (!s.ok()) return tag->data->context().Fail(s);
  if (tag->walk->valid()) return kSuccess;
  return tag->walk->bof() ? r4bof : r4eof;
}

// Runs `move` on the tag's walk (made on first use) after writing the table's pending change.
template <typename Move>
int MoveWalk(TAG4* tag, Move move) {
  if (tag == nullptr || tag->data == nullptr) return kErrParmNull;
  return NoThrow(kErrMemory, [&] {
    const int rc = d4flush(tag->data);
    if (rc < 0) return rc;
    if (tag->walk == nullptr) tag->walk = std::make_unique<CdxCursor>(tag->tag.get());
    return move(tag->walk.get());
  });
}

bool OnEntry(const TAG4* tag) {
  return tag != nullptr && tag->walk != nullptr && tag->walk->valid();
}

}  // namespace

extern "C" {

int t4top(TAG4* tag) {
  return MoveWalk(tag, [&](CdxCursor* walk) { return Answer(tag, walk->First()); });
}

int t4bottom(TAG4* tag) {
  return MoveWalk(tag, [&](CdxCursor* walk) { return Answer(tag, walk->Last()); });
}

int t4skip(TAG4* tag, long count) {
  return MoveWalk(tag, [&](CdxCursor* walk) {
    int rc = Answer(tag, Status::Ok());
    for (long i = count >= 0 ? count : -count; i > 0; --i) {
      rc = Answer(tag, count >= 0 ? walk->Next() : walk->Prev());
      if (rc != kSuccess) break;
    }
    return rc;
  });
}

int t4eof(TAG4* tag) { return tag == nullptr || tag->walk == nullptr || tag->walk->eof() ? 1 : 0; }

int t4bof(TAG4* tag) { return tag != nullptr && tag->walk != nullptr && tag->walk->bof() ? 1 : 0; }

long t4recNo(TAG4* tag) { return OnEntry(tag) ? static_cast<long>(tag->walk->recno()) : 0; }

const char* t4key(TAG4* tag) { return OnEntry(tag) ? tag->walk->key().data() : nullptr; }

unsigned long t4keyLen(TAG4* tag) { return OnEntry(tag) ? tag->walk->key().size() : 0; }

double t4keyDouble(TAG4* tag) {
  if (!OnEntry(tag) || tag->tag->key_type() != sdx::xbase::CdxKeyType::kNumeric ||
      tag->walk->key().size() != 8) {
    return 0;
  }
  return sdx::xbase::CdxKeyDouble(tag->walk->key());
}

}  // extern "C"
