/*
 * Keeps a table's companion CDX file in step with the table. It builds tags by reading every
 * record and evaluating each tag's key and FOR expressions, and on open or after a rebuild it
 * recompiles each stored tag's expressions. A tag is maintained only when the key width this
 * engine computes matches the stored width; other tags can be read, but they refuse writes and
 * moves that start at a record. Moves go through one CdxCursor on the selected tag, and Landed
 * stamps the file generation, so Next can trust the cursor's position when nothing has been
 * written since. A record change locks the file for update, checks unique tags, updates every tag,
 * and undoes the tags in reverse when a later tag fails.
 */
#include "platform/xbase/production_index.h"

#include "platform/xbase/base_codes.h"
#include "platform/xbase/cdx_check.h"
#include "platform/xbase/cdx_record_key.h"
#include "platform/xbase/field_value.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/os_env.h"

namespace sdx::xbase {

namespace {

Status CompileTag(const IndexTagSpec& def, const std::vector<FieldLayout>& fields, Expression* key,
                  Expression* filter) {
  // Errors are prefixed with the tag's name.
  Status s = Expression::Compile(def.key_expression, fields, key);
  if (!s.ok()) return Status::Error(s.code(), "tag " + def.name + ": " + s.message());
  // Without a FOR clause the filter stays uncompiled, so callers test for_expression or has_filter
  // before evaluating it.
  if (def.for_expression.empty()) return Status::Ok();
  s = Expression::CompileFilter(def.for_expression, fields, filter);
  if (!s.ok()) return Status::Error(s.code(), "tag " + def.name + " FOR: " + s.message());
  return Status::Ok();
}

// A table's records as a tag check reads them; holding them keeps the table's other writers
// off while the check looks again.
class TableRecords : public CdxExpressionSource {
 public:
  TableRecords(DbfTable* table, uint32_t count, RecordReader reader, const Expression* key,
               const Expression* filter)
      : CdxExpressionSource(count, std::move(reader), key, filter), table_(table) {}

  // The count is read again once the records are held, because others may have appended to the
  // table before the hold; on failure the hold is let go at once.
  Status Hold(const std::vector<uint32_t>& records, uint32_t* count) override {
    Status s = table_->HoldStill(records);
    if (s.ok()) s = table_->ReadRecordCount(count);
    if (!s.ok()) table_->LetGo();
    return s;
  }
  void Release() override { table_->LetGo(); }

 private:
  DbfTable* table_;
};

}  // namespace

Status BuildIndexTags(DbfTable* table, CdxFile* file, const std::vector<IndexTagSpec>& tags) {
  uint32_t count = 0;
  // The count is read once, so records appended during the build get no entries.
  Status s = table->ReadRecordCount(&count);
  if (!s.ok()) return s;
  std::vector<uint8_t> bytes(table->record_length());
  ExprState state;
  for (const IndexTagSpec& def : tags) {
    Expression key;
    Expression filter;
    s = CompileTag(def, table->fields(), &key, &filter);
    if (!s.ok()) return s;
    CdxTagSpec cdx_spec{def.name,
                        def.key_expression,
                        def.for_expression,
                        CdxKeyLengthOf(key),
                        CdxKeyTypeOf(key.type()),
                        def.unique,
                        def.descending};
    std::vector<CdxEntry> entries;
    // count is an upper bound, since a FOR clause can skip records.
    entries.reserve(count);
    // Record numbers start at 1.
    for (uint32_t record = 1; record <= count; ++record) {
      s = table->ReadRecord(record, bytes.data());
      if (!s.ok()) return s;
      RecordView view{bytes.data(), table->record_length(), record};
      if (!def.for_expression.empty() && !filter.EvaluateLogical(view, &state)) continue;
      entries.push_back(
          CdxEntry{CdxKeyOf(key.Evaluate(view, &state), cdx_spec.key_length), record, 0});
    }
    // When a later tag fails, the tags already created stay in the file; Create and Rebuild then
    // remove the whole file.
    s = file->CreateTag(cdx_spec, std::move(entries));
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

std::string ProductionIndex::PathFor(const DbfTable& table) {
  return CompanionFileName(table.path(), "cdx");
}

Status ProductionIndex::Open(DbfTable* table, std::unique_ptr<ProductionIndex>* out) {
  const std::string path = PathFor(*table);
  std::unique_ptr<CdxFile> file;
  // Opens the index writable unless the table is read-only.
  Status s = CdxFile::Open(path, !table->read_only(), &file);
  // An index we may not write is still worth reading: the table then refuses changes.
  if (!s.ok() && !table->read_only()) s = CdxFile::Open(path, false, &file);
  if (!s.ok()) return s;
  std::unique_ptr<ProductionIndex> index(new ProductionIndex(table, std::move(file)));
  s = index->LoadTags();
  if (!s.ok()) return s;
  *out = std::move(index);
  return Status::Ok();
}

Status ProductionIndex::Create(DbfTable* table, const std::vector<IndexTagSpec>& tags,
                               std::unique_ptr<ProductionIndex>* out) {
  const std::string path = PathFor(*table);
  std::unique_ptr<CdxFile> file;
  Status s = CdxFile::Create(path, &file);
  if (!s.ok()) return s;
  // The index is built even after a failure, so that a failed build and a failed load both reach
  // the unlink below.
  s = BuildIndexTags(table, file.get(), tags);
  std::unique_ptr<ProductionIndex> index(new ProductionIndex(table, std::move(file)));
  if (s.ok()) s = index->LoadTags();
  if (!s.ok()) {
    OsEnv::Current()->Unlink(path);
    return s;
  }
  *out = std::move(index);
  return Status::Ok();
}

Status ProductionIndex::LoadTags() {
  std::vector<CdxTagInfo> infos;
  Status s = file_->ListTags(&infos);
  if (!s.ok()) return s;
  std::vector<std::unique_ptr<TAG4>> loaded;
  for (CdxTagInfo& info : infos) {
    std::unique_ptr<TAG4> tag;
    // A tag that exists under the same name reuses its TAG4, so pointers to it, such as selected_,
    // stay valid across a reload.
    for (auto& old : tags_) {
      if (old != nullptr && old->tag->name() == info.name) tag = std::move(old);
    }
    if (tag == nullptr) tag = std::make_unique<TAG4>();
    IndexTagSpec def{info.name, info.header.key_expression, info.header.for_expression};
    tag->key = Expression();
    tag->filter = Expression();
    tag->has_filter = !def.for_expression.empty();
    // A key that does not compile is not an error: the tag still loads, unmaintained, with a
    // character key type.
    const bool compiled = CompileTag(def, table_->fields(), &tag->key, &tag->filter).ok();
    const CdxKeyType key_type = compiled ? CdxKeyTypeOf(tag->key.type()) : CdxKeyType::kCharacter;
    // Keys of another width than this engine makes (Visual FoxPro's 4-byte integers, a
    // character key one wider than its field) come from rules it does not know.
    tag->maintained = compiled && CdxKeyLengthOf(tag->key) == info.header.key_length;
    // key_field is set only for a maintained tag whose key expression names an N or F field
    // exactly; WholeNumberKey then reads that field directly.
    const FieldLayout* field = table_->FindField(info.header.key_expression);
    tag->key_field =
        tag->maintained && field != nullptr && (field->type == 'N' || field->type == 'F') ? field
                                                                                          : nullptr;
    s = file_->OpenTag(info.name, key_type, &tag->tag);
    if (!s.ok()) return s;
    // The walk stood on the old CdxTag handle.
    tag->walk.reset();
    // A newly made tag must learn the owner that set_owner gave the earlier ones.
    tag->data = owner_;
    loaded.push_back(std::move(tag));
  }
  // A selected tag that is gone leaves record-number order.
  TAG4* selected = nullptr;
  // selected_ survives only when its TAG4 was reused; otherwise selected stays null.
  for (auto& tag : loaded) {
    if (tag.get() == selected_) selected = selected_;
  }
  // TAG4s whose tags are no longer in the file are destroyed with the old vector.
  tags_ = std::move(loaded);
  // The tags' CdxTag handles are new: a cursor on the old ones must not survive.
  cursor_.reset();
  // cursor_ was just reset, so a non-null selection always gets a cursor on the new handle.
  Select(selected);
  return Status::Ok();
}

Status ProductionIndex::Rebuild() {
  // The specs are taken from the tags as they stand, before anything changes.
  const std::vector<IndexTagSpec> specs = Specs();
  const std::string path = file_->path();
  const std::string fresh_path = path + ".new";
  OsEnv* env = OsEnv::Current();
  // A leftover file from an earlier failed rebuild is removed first, and the result is ignored.
  env->Unlink(fresh_path);
  std::unique_ptr<CdxFile> fresh;
  Status s = CdxFile::Create(fresh_path, &fresh);
  if (s.ok()) s = BuildIndexTags(table_, fresh.get(), specs);
  fresh.reset();
  // rename replaces the path in one step, so an opener of the index sees either the whole old file
  // or the whole new one.
  if (s.ok() && env->Rename(fresh_path, path) != 0) {
    s = Status::Error(kErrWrite, "cannot replace " + path);
  }
  if (!s.ok()) {
    env->Unlink(fresh_path);
    return s;
  }
  s = CdxFile::Open(path, true, &fresh);
  if (!s.ok()) return s;
  // The old tag handles borrow the old file until LoadTags has replaced them.
  std::unique_ptr<CdxFile> old = std::move(file_);
  file_ = std::move(fresh);
  cursor_.reset();
  return LoadTags();
}

std::vector<IndexTagSpec> ProductionIndex::Specs() const {
  std::vector<IndexTagSpec> specs;
  for (const auto& tag : tags_) {
    specs.push_back(IndexTagSpec{tag->tag->name(), tag->tag->key_expression(),
                                 tag->tag->for_expression(), tag->tag->unique(),
                                 tag->tag->descending()});
  }
  return specs;
}

void ProductionIndex::set_owner(DATA4* data) {
  owner_ = data;
  // Every loaded tag follows the new owner.
  for (auto& tag : tags_) tag->data = data;
}

TAG4* ProductionIndex::FindTag(std::string_view name) const {
  // The lookup ignores trailing spaces and letter case in the name asked for: "cust  " finds
  // "CUST". Stored names are compared as they are.
  std::string upper(name);
  while (!upper.empty() && upper.back() == ' ') upper.pop_back();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& tag : tags_) {
    if (tag->tag->name() == upper) return tag.get();
  }
  return nullptr;
}

void ProductionIndex::Select(TAG4* tag) {
  // Selecting the selected tag again keeps its cursor, which every move checks anyway.
  if (tag == selected_ && (tag == nullptr || cursor_ != nullptr)) return;
  selected_ = tag;
  // A null tag drops the cursor, which means record-number order.
  cursor_ = tag != nullptr ? std::make_unique<CdxCursor>(tag->tag.get()) : nullptr;
}

void ProductionIndex::KeyOf(const TAG4& tag, uint32_t record, const uint8_t* bytes,
                            std::string* key, bool* in_tag) {
  // A tag without a FOR clause holds every record.
  const RecordView view{bytes, table_->record_length(), record};
  *in_tag = !tag.has_filter || tag.filter.EvaluateLogical(view, &state_);
  *key = CdxKeyOf(tag.key.Evaluate(view, &state_), tag.tag->key_length());
}

// The evaluation reads an N or F field's text blanks first, then digits, as exactly this.
bool ProductionIndex::WholeNumberKey(const TAG4& tag, const uint8_t* bytes, std::string* key) {
  // Works only for an unfiltered tag on an N or F field; any other case answers false, and KeyOf
  // evaluates the key instead.
  uint64_t value = 0;
  if (tag.key_field == nullptr || tag.has_filter ||
      !ParseWholeNumber(bytes + tag.key_field->offset, tag.key_field->width, &value)) {
    return false;
  }
  *key = CdxDoubleKey(static_cast<double>(value));
  return true;
}

Status ProductionIndex::CheckStructure() {
  // Gives the check each tag's key type; a tag not loaded is read as character.
  return CheckCdxFile(file_.get(), [&](const CdxTagInfo& info) {
    const TAG4* tag = FindTag(info.name);
    return tag != nullptr ? tag->tag->key_type() : CdxKeyType::kCharacter;
  });
}

Status ProductionIndex::CheckTag(const TAG4& tag, std::vector<std::string>* notes,
                                 uint64_t* entries, CdxInFlight* in_flight) {
  // An unmaintained tag's structure is still checked, but its keys are not compared with records.
  if (!tag.maintained) {
    notes->push_back(
        "keys not compared with the records (an expression this engine does not "
        "compute as the file stores it)");
    return CheckCdxTag(tag.tag.get(), nullptr, notes, entries);
  }
  uint32_t count = 0;
  Status s = table_->ReadRecordCount(&count);
  if (!s.ok()) return s;
  std::vector<uint8_t> bytes(table_->record_length());
  // Every record is read into the one buffer, so a view is good only until the next read.
  auto reader = [&](uint32_t record, RecordView* view) {
    *view = RecordView{bytes.data(), table_->record_length(), record};
    return table_->ReadRecord(record, bytes.data());
  };
  TableRecords source(table_, count, reader, &tag.key, tag.has_filter ? &tag.filter : nullptr);
  return CheckCdxTag(tag.tag.get(), &source, notes, entries, in_flight);
}

Status ProductionIndex::Seek(const std::string& key, uint32_t* record, bool* equal) {
  bool exact = false;
  // Needs a selected tag, since cursor_ is null without one.
  Status s = cursor_->Seek(key, &exact);
  if (!s.ok()) return s;
  *record = Landed(s);
  *equal = exact && cursor_->valid();
  return Status::Ok();
}

uint32_t ProductionIndex::Landed(const Status& s) {
  // Stamps the generation the cursor's position was read at, for Next to compare.
  cursor_generation_ = file_->generation();
  // 0 stands for no record: an error, or a cursor off either end.
  return s.ok() && cursor_->valid() ? cursor_->recno() : 0;
}

Status ProductionIndex::First(uint32_t* record) {
  Status s = cursor_->First();
  *record = Landed(s);
  return s;
}

Status ProductionIndex::Last(uint32_t* record) {
  Status s = cursor_->Last();
  *record = Landed(s);
  return s;
}

Status ProductionIndex::Next(uint32_t from, const uint8_t* bytes, int direction, uint32_t* record) {
  *record = 0;
  const bool descending = selected_->tag->descending();
  // The cursor can only be trusted as standing on `from` if it reports that record.
  bool on_entry = cursor_->valid() && cursor_->recno() == from;
  std::string key;
  bool in_tag = false;
  // Nothing written to the index since the cursor landed on `from`: its entry is the record's.
  const bool unchanged = cursor_generation_ == file_->generation();
  // When the cursor may be stale, the key of `from` is recomputed from its bytes; the entry counts
  // only if the record still passes FOR and the key is the same.
  if (selected_->maintained && !(on_entry && unchanged)) {
    KeyOf(*selected_, from, bytes, &key, &in_tag);
    on_entry = on_entry && in_tag && key == cursor_->key();
  }
  Status s;
  if (!on_entry) {
    // Without a key this engine computes, the position of `from` cannot be found.
    if (!selected_->maintained) {
      return Status::Error(kErrData, "tag " + selected_->tag->name() +
                                         " cannot be entered at a record by this engine");
    }
    bool found = false;
    // Places the cursor at (key, from), or where that entry would be.
    s = cursor_->SeekEntry(key, from, &found);
    if (!s.ok()) return s;
    if (!found) {
      // The cursor stands where (key, from) would be, the physically next entry: that is the
      // answer when the walk goes physically forward, else one physical step back.
      if ((direction > 0) != descending && !(cursor_->valid() && cursor_->recno() == from)) {
        *record = Landed(s);
        return Status::Ok();
      }
      // A descending walk whose search ran off the physical end answers the cursor's first entry.
      if (descending && cursor_->eof()) {
        s = cursor_->First();
        *record = Landed(s);
        return s;
      }
    }
  }
  // Steps from the entry the cursor stands on.
  s = direction > 0 ? cursor_->Next() : cursor_->Prev();
  *record = Landed(s);
  // Records in tag order lie all over the table: ask for one a few steps ahead now, so that
  // its memory is on its way by the time the walk reaches it.
  if (*record != 0)
    table_->PrefetchRecord(cursor_->RecordAhead(direction > 0 ? DbfTable::kPrefetchDistance
                                                              : -DbfTable::kPrefetchDistance));
  return s;
}

bool ProductionIndex::Current(uint32_t record, const uint8_t* bytes) {
  // With no selection, an unmaintained tag or no cursor position, there is nothing to compare, so
  // the record counts as current.
  if (selected_ == nullptr || !selected_->maintained || !cursor_->valid()) return true;
  std::string key;
  bool in_tag = true;
  // The direct field read is tried first; the full evaluation runs only when it declines.
  if (!WholeNumberKey(*selected_, bytes, &key)) KeyOf(*selected_, record, bytes, &key, &in_tag);
  // Current means the cursor's entry still matches this record's key and the record still passes
  // FOR.
  if (in_tag && cursor_->recno() == record && key == cursor_->key()) return true;
  file_->LockNextRead();
  return false;
}

Status ProductionIndex::Writable() const {
  // A write needs a writable file and every tag maintained, because one tag left stale would no
  // longer agree with the table.
  if (!file_->writable()) return Status::Error(kErrWrite, file_->path() + " is open read-only");
  for (const auto& tag : tags_) {
    if (!tag->maintained) {
      return Status::Error(kErrData,
                           "tag " + tag->tag->name() + " has keys this engine cannot keep current");
    }
  }
  return Status::Ok();
}

Status ProductionIndex::BeginChange(uint32_t record, const uint8_t* before, const uint8_t* after) {
  Status s = Writable();
  if (!s.ok()) return s;
  // From here on the change is open, and Apply or CancelChange must end it with EndUpdate.
  s = file_->BeginUpdate();
  if (!s.ok()) return s;
  change_open_ = true;
  for (const auto& tag : tags_) {
    // Only unique tags are checked, and only for a record that passes FOR under a new key; a
    // record whose key did not change is not checked against itself.
    if (!tag->tag->unique()) continue;
    std::string new_key;
    bool new_in = false;
    KeyOf(*tag, record, after, &new_key, &new_in);
    if (!new_in) continue;
    if (before != nullptr) {
      std::string old_key;
      bool old_in = false;
      KeyOf(*tag, record, before, &old_key, &old_in);
      if (old_in && old_key == new_key) continue;
    }
    s = tag->tag->CheckUnique(new_key, record);
    if (!s.ok()) {
      // Ends the update, so a refused change leaves nothing open.
      CancelChange();
      return s;
    }
  }
  return Status::Ok();
}

void ProductionIndex::CancelChange() {
  // Calling it when no change is open does nothing, so EndUpdate runs once per change.
  if (!change_open_) return;
  change_open_ = false;
  file_->EndUpdate();
}

Status ProductionIndex::Apply(uint32_t record, const uint8_t* before, const uint8_t* after) {
  // Apply may be called without BeginChange, and then checks and opens the change itself.
  if (!change_open_) {
    Status s = BeginChange(record, before, after);
    if (!s.ok()) return s;
  }
  // What each tag changed, so that a later tag's failure can put it back.
  struct Changed {
    CdxTag* tag = nullptr;
    std::string old_key;
    bool old_in = false;
    std::string new_key;
    bool new_in = false;
  };
  std::vector<Changed> changed;
  Status s;
  bool failed_tag_untouched = true;
  for (const auto& tag : tags_) {
    Changed c;
    c.tag = tag->tag.get();
    if (before != nullptr) KeyOf(*tag, record, before, &c.old_key, &c.old_in);
    KeyOf(*tag, record, after, &c.new_key, &c.new_in);
    // If the failing Update wrote nothing, the failed tag needs no undo.
    const uint64_t writes = file_->writes();
    s = c.tag->Update(c.old_key, c.old_in, c.new_key, c.new_in, record);
    if (!s.ok()) {
      failed_tag_untouched = file_->writes() == writes;
      break;
    }
    changed.push_back(std::move(c));
  }
  // The change is closed before EndUpdate, so a failed EndUpdate does not leave it open.
  if (s.ok()) {
    // Every tag holds the change: it stands even when the change counter cannot be written.
    change_open_ = false;
    s = file_->EndUpdate();
    return s.ok() ? s : Disagreement(s);
  }
  // The change stays open (its lock held) until the caller has put the record back too.
  bool undone = failed_tag_untouched;
  // Each tag is undone in reverse order by swapping its old and new keys.
  for (auto c = changed.rbegin(); c != changed.rend(); ++c) {
    if (!c->tag->Update(c->new_key, c->new_in, c->old_key, c->old_in, record).ok()) undone = false;
  }
  // The plain failure is answered only when the failed tag was untouched and every undo succeeded;
  // otherwise the answer is kErrIndex.
  return undone ? s : Disagreement(s);
}

Status ProductionIndex::Disagreement(const Status& cause) const {
  return Status::Error(kErrIndex, file_->path() + " may no longer agree with its table (" +
                                      cause.message() + "); reindex repairs it");
}

Status ProductionIndex::RecordAppended(uint32_t record, const uint8_t* bytes) {
  // An append has no before image, so each tag only inserts the new key.
  return Apply(record, nullptr, bytes);
}

Status ProductionIndex::RecordChanged(uint32_t record, const uint8_t* before,
                                      const uint8_t* after) {
  return Apply(record, before, after);
}

}  // namespace sdx::xbase
