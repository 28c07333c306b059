// A table's production index: the "<base>.cdx" opened with its table, every tag's key and FOR
// expression compiled against the table's fields, the selected order and its cursor. It keeps
// every tag current on each append and change (refusing a duplicate unique key before anything
// is written) and rebuilds all tags in bulk. Owned by the DATA4 of its table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_check.h"
#include "platform/xbase/cdx_file.h"
#include "platform/xbase/cdx_tag.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/expr_expression.h"
#include "platform/xbase/table_index.h"

struct DATA4;

// One tag of an open production index with its compiled expressions. `maintained` is false
// when this engine cannot compute the tag's keys as the file stores them (an expression it does
// not know, or a binary key of another width): such a tag can be walked but blocks writing.
struct TAG4 {
  std::unique_ptr<sdx::xbase::CdxTag> tag;
  sdx::xbase::Expression key;
  sdx::xbase::Expression filter;
  bool has_filter = false;
  bool maintained = false;
  // The N or F field that is the whole key expression, if it is one: a walk checks each record
  // it reads against its key, and a plain whole number is read without evaluating.
  const sdx::xbase::FieldLayout* key_field = nullptr;
  // The table whose index holds the tag, and the tag's own walk (the t4 calls): entries in tag
  // order without their records, apart from the table's current record and selected order.
  DATA4* data = nullptr;
  std::unique_ptr<sdx::xbase::CdxCursor> walk;
};

namespace sdx::xbase {

// A tag to create: as the table-creation layer lists it.
struct IndexTagSpec {
  std::string name;
  std::string key_expression;
  std::string for_expression;  // empty: every record
  bool unique = false;
  bool descending = false;
};

class ProductionIndex : public TableIndex {
 public:
  // Opens the production index of `table` (the table's base name with ".cdx", exact name or a
  // case-insensitive match); writable unless the table is read-only or the file is not.
  static Status Open(DbfTable* table, std::unique_ptr<ProductionIndex>* out);
  // Creates the production index of `table` with `tags`, built in bulk from the table's rows;
  // an existing index file is an error.
  static Status Create(DbfTable* table, const std::vector<IndexTagSpec>& tags,
                       std::unique_ptr<ProductionIndex>* out);
  // The index file of `table`, whether or not it exists.
  static std::string PathFor(const DbfTable& table);

  // Rebuilds every tag from the table's rows into a new file that then replaces the old one.
  // For a table no other process has open.
  Status Rebuild();

  // Names the table whose index this is, which its tags answer to.
  void set_owner(DATA4* data);
  const std::vector<std::unique_ptr<TAG4>>& tags() const { return tags_; }
  TAG4* FindTag(std::string_view name) const;
  void Select(TAG4* tag);
  TAG4* selected() const { return selected_; }
  CdxFile* file() const { return file_.get(); }
  std::vector<IndexTagSpec> Specs() const;

  // The key of a record's bytes in `tag` and whether its FOR holds.
  void KeyOf(const TAG4& tag, uint32_t record, const uint8_t* bytes, std::string* key,
             bool* in_tag);
  // The key KeyOf gives for a record of `tag` whose key field holds a plain whole number,
  // read without evaluating the key expression; false (nothing done) for any other tag or text.
  static bool WholeNumberKey(const TAG4& tag, const uint8_t* bytes, std::string* key);
  // Seeks `key` (full key length) in the selected order: the record of the first entry not
  // before it in that order (0 past the end) and whether its key equals `key`.
  Status Seek(const std::string& key, uint32_t* record, bool* equal);
  // The file's directory, trees and free list.
  Status CheckStructure();
  // One tag's tree and, when this engine computes its keys, its entries against the table's
  // records (every record whose FOR holds once with its key, no other). States other writers
  // leave that are no fault go to `notes`; records that writers had in flight are checked again
  // once they let go, as `in_flight` (optional) tells.
  Status CheckTag(const TAG4& tag, std::vector<std::string>* notes, uint64_t* entries,
                  CdxInFlight* in_flight = nullptr);

  // The key of the entry the selected order's cursor stands on.
  const std::string& cursor_key() const { return cursor_->key(); }

  bool HasSelectedOrder() const override { return selected_ != nullptr; }
  Status First(uint32_t* record) override;
  Status Last(uint32_t* record) override;
  Status Next(uint32_t from, const uint8_t* bytes, int direction, uint32_t* record) override;
  bool Current(uint32_t record, const uint8_t* bytes) override;
  Status BeginChange(uint32_t record, const uint8_t* before, const uint8_t* after) override;
  void CancelChange() override;
  Status RecordAppended(uint32_t record, const uint8_t* bytes) override;
  Status RecordChanged(uint32_t record, const uint8_t* before, const uint8_t* after) override;
  Status Disagreement(const Status& cause) const override;

 private:
  ProductionIndex(DbfTable* table, std::unique_ptr<CdxFile> file)
      : table_(table), file_(std::move(file)) {}
  // Reads the tag directory and compiles each tag; existing TAG4 handles are kept by name.
  Status LoadTags();
  // Keeps every tag current for one change. When a tag fails, the tags before it are put back
  // and the change is left open for the caller to put the record back and cancel; when some
  // part could not be put back, the answer says so.
  Status Apply(uint32_t record, const uint8_t* before, const uint8_t* after);
  Status Writable() const;
  // Notes the file's generation the cursor moved in and answers its record (0 off the ends).
  uint32_t Landed(const Status& s);

  DbfTable* table_;
  DATA4* owner_ = nullptr;
  std::unique_ptr<CdxFile> file_;
  std::vector<std::unique_ptr<TAG4>> tags_;
  TAG4* selected_ = nullptr;
  std::unique_ptr<CdxCursor> cursor_;
  uint64_t cursor_generation_ = UINT64_MAX;
  ExprState state_;
  bool change_open_ = false;
};

// Fills the tags of a new index file from the rows of `table`, one pass over the rows per tag.
Status BuildIndexTags(DbfTable* table, CdxFile* file, const std::vector<IndexTagSpec>& tags);

}  // namespace sdx::xbase
