// The field calls: reading the current record's values, assigning them (under lock
// enforcement), and memo texts, which are read on first use and written when the record is.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/xbase/engine_types.h"
#include "platform/xbase/field_value.h"

using sdx::xbase::FieldLayout;
using sdx::xbase::kErrMemory;
using sdx::xbase::kErrParm;
using sdx::xbase::kErrParmNull;
using sdx::xbase::kSuccess;
using sdx::xbase::NoThrow;
using sdx::xbase::Status;

namespace {

// Points at the field's own bytes inside the table's current record buffer, starting at the
// layout's offset, so reads and writes here act on the record in memory and not on the file.
uint8_t* Bytes(const FIELD4* field) { return field->data->record.data() + field->layout().offset; }

// Turns a double into a long without undefined conversion: NaN gives 0, anything at or beyond
// either end of long's range clamps to that end, and the rest truncates toward zero (for example,
// -3.9 gives -3).
long Saturate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<long>::max())) {
    return std::numeric_limits<long>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<long>::min())) {
    return std::numeric_limits<long>::min();
  }
  return static_cast<long>(value);
}

// The eight bytes hold a little-endian integer: the loop starts at the last byte, so p[7] ends up
// most significant. For example, bytes 10 27 00 00 00 00 00 00 give 10000.
int64_t ReadInt64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

const FieldLayout* NullFlags(const DATA4* data) {
  // The first field of type '0' in the table's descriptor holds the null flags; with no such field
  // there are no nulls.
  for (const FieldLayout& f : data->table->fields()) {
    if (f.type == '0') return &f;
  }
  return nullptr;
}

// Loads the current record's memo into the field unless it holds it already. A memo the file
// cannot give (pointer past its end, absurd length) reads as empty and sets the context's error.
void LoadMemo(FIELD4* field) {
  DATA4* data = field->data;
  // The memo already belongs to the current record when the generations match, and a pending edit
  // to it must not be overwritten.
  if (field->memo_generation == data->generation) return;
  // The generation is recorded before the read, so a failed read leaves an empty memo that later
  // calls keep without retrying until the record changes.
  field->memo_generation = data->generation;
  field->memo_changed = false;
  Status s = data->table->ReadMemo(field->layout(), data->record.data(), &field->memo);
  if (!s.ok()) {
    field->memo.clear();
    data->context().Fail(s);
  }
}

// Every successful assignment ends here, marking the record as changed so that it gets written
// back.
int Changed(FIELD4* field) {
  field->data->changed = true;
  return kSuccess;
}

// The text need not be terminated; only `length` bytes are read. On a refusal the field's bytes
// are left as they were.
int AssignText(FIELD4* field, const char* text, size_t length) {
  const FieldLayout& f = field->layout();
  uint8_t* p = Bytes(field);
  switch (f.type) {
    case 'N':
    case 'F': {
      while (length > 0 && text[0] == ' ') ++text, --length;
      while (length > 0 && text[length - 1] == ' ') --length;
      // After the blanks are trimmed from both ends, the number is right-justified in the field.
      // For example, " 12 " in a width-5 field becomes "   12"; text still longer than the width
      // is refused.
      if (length > f.width) return kErrParm;
      std::memset(p, ' ', f.width - length);
      std::memcpy(p + f.width - length, text, length);
      break;
    }
    case 'B':
    case 'I': {
      // A descriptor may give these binary fields any width; only their own one is written.
      if (f.width != (f.type == 'B' ? 8u : 4u)) return kErrParm;
      // The copy gives strtod a terminated string, because `text` may not be terminated. Text that
      // is not a number reads as 0.
      std::string copy(text, length);
      char* end = nullptr;
      const double value = std::strtod(copy.c_str(), &end);
      if (f.type == 'B') {
        sdx::xbase::WriteDouble(value, p);
      } else {
        // The negated range test also refuses NaN, and it runs before the cast so the conversion
        // is always defined. The value truncates toward zero and is stored little-endian.
        if (!(value >= INT32_MIN && value <= INT32_MAX)) return kErrParm;
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(value));
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
      }
      break;
    }
    default: {
      // Other types take the text as given: it is cut to the width or padded with blanks. For
      // example, "ab" in a width-5 field becomes "ab   ".
      const size_t n = std::min<size_t>(length, f.width);
      std::memcpy(p, text, n);
      std::memset(p + n, ' ', f.width - n);
      break;
    }
  }
  return Changed(field);
}

}  // namespace

extern "C" {

// A null field, an unknown type, or a binary field whose width is not its own (8 for B and Y, 4
// for I) reads as 0.
double f4double(const FIELD4* field) {
  if (field == nullptr) return 0.0;
  const FieldLayout& f = field->layout();
  const uint8_t* p = Bytes(field);
  // Tests in order of frequency rather than a switch: a walk alternates B and N fields, which
  // conditional branches predict far better than one indirect jump.
  if (f.type == 'B') return f.width == 8 ? sdx::xbase::ReadDouble(p) : 0.0;
  // Character fields are parsed as numeric text too.
  if (f.type == 'N' || f.type == 'F' || f.type == 'C') return sdx::xbase::ParseNumeric(p, f.width);
  if (f.type == 'I') return f.width == 4 ? sdx::xbase::ReadInt32(p) : 0.0;
  // Y holds a 64-bit count of ten-thousandths: a stored 12345 reads as 1.2345.
  if (f.type == 'Y') return f.width == 8 ? static_cast<double>(ReadInt64(p)) / 10000.0 : 0.0;
  return 0.0;
}

long f4long(const FIELD4* field) {
  if (field == nullptr) return 0;
  const FieldLayout& f = field->layout();
  if (f.type == 'N') return Saturate(sdx::xbase::ParseNumeric(Bytes(field), f.width));
  if (f.type == 'I' && f.width == 4) return sdx::xbase::ReadInt32(Bytes(field));
  return Saturate(f4double(field));
}

// Clamps the long to int's range rather than letting it wrap.
int f4int(const FIELD4* field) {
  const long v = f4long(field);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int f4true(const FIELD4* field) {
  // A zero-width field reads as false rather than reading a byte that is not its own.
  return field != nullptr && field->layout().width > 0 && sdx::xbase::ReadLogical(Bytes(field)[0]);
}

int f4char(const FIELD4* field) {
  // The byte is read unsigned, so the answer is 0 to 255 and 0 for a null or zero-width field.
  return field == nullptr || field->layout().width == 0 ? 0 : Bytes(field)[0];
}

char* f4ptr(const FIELD4* field) {
  // Points straight at the record's bytes; the text is f4len bytes long and not terminated.
  return field == nullptr ? nullptr : reinterpret_cast<char*>(Bytes(field));
}

char* f4str(FIELD4* field) {
  if (field == nullptr) return nullptr;
  return NoThrow<char*>(nullptr, [&] {
    // Copies the width's bytes into the field's own string, so the answer is terminated; the next
    // f4str call on the same field reuses that string.
    field->text.assign(reinterpret_cast<const char*>(Bytes(field)), field->layout().width);
    return field->text.data();
  });
}

unsigned long f4len(const FIELD4* field) { return field == nullptr ? 0 : field->layout().width; }
int f4type(const FIELD4* field) { return field == nullptr ? 0 : field->layout().type; }
int f4decimals(const FIELD4* field) { return field == nullptr ? 0 : field->layout().decimals; }
const char* f4name(const FIELD4* field) {
  return field == nullptr ? nullptr : field->layout().name.c_str();
}

// Answers 0 for a null field and for a field with no null bit (null_bit below 0).
int f4null(const FIELD4* field) {
  if (field == nullptr || field->layout().null_bit < 0) return 0;
  const FieldLayout* flags = NullFlags(field->data);
  const int bit = field->layout().null_bit;
  // A bit beyond the flags field's width also reads as not null.
  if (flags == nullptr || static_cast<uint32_t>(bit / 8) >= flags->width) return 0;
  // Bit n sits in flag byte n / 8 at position n % 8. For example, bit 10 is bit 2 of the second
  // flag byte.
  return (field->data->record[flags->offset + bit / 8] >> (bit % 8)) & 1;
}

int f4assignNotNull(FIELD4* field) {
  if (field == nullptr) return kErrParmNull;
  // A field that is already not null is left alone and is not marked changed. Past this test,
  // f4null has found the flags field, so `flags` is not null.
  if (!f4null(field)) return kSuccess;
  if (int rc = field->data->Writable(); rc != kSuccess) return rc;
  const FieldLayout* flags = NullFlags(field->data);
  const int bit = field->layout().null_bit;
  field->data->record[flags->offset + bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
  return Changed(field);
}

int f4assign(FIELD4* field, const char* text) {
  if (field == nullptr || text == nullptr) return kErrParmNull;
  return f4assignN(field, text, static_cast<unsigned>(std::strlen(text)));
}

// A null `text` is accepted only with length 0. Memo fields pass to f4memoAssignN and other fields
// pass back here, so the two calls never loop between each other.
int f4assignN(FIELD4* field, const char* text, unsigned length) {
  if (field == nullptr || (text == nullptr && length > 0)) return kErrParmNull;
  if (int rc = field->data->Writable(); rc != kSuccess) return rc;
  if (sdx::xbase::IsMemoType(field->layout().type)) return f4memoAssignN(field, text, length);
  return NoThrow(kErrMemory, [&] { return AssignText(field, text, length); });
}

int f4assignChar(FIELD4* field, int c) {
  if (field == nullptr) return kErrParmNull;
  const char ch = static_cast<char>(c);
  return f4assignN(field, &ch, 1);
}

int f4assignDouble(FIELD4* field, double value) {
  if (field == nullptr) return kErrParmNull;
  if (int rc = field->data->Writable(); rc != kSuccess) return rc;
  const FieldLayout& f = field->layout();
  uint8_t* p = Bytes(field);
  switch (f.type) {
    case 'B':
      if (f.width != 8) return kErrParm;
      sdx::xbase::WriteDouble(value, p);
      break;
    case 'N':
    case 'F': {
      // A value too wide for the field is refused rather than stored as overflow marks.
      std::vector<uint8_t> text(f.width);
      // The number is formatted into a scratch buffer first, so a refusal leaves the field's bytes
      // untouched.
      if (!sdx::xbase::FormatNumeric(value, f.width, f.decimals, text.data())) return kErrParm;
      std::memcpy(p, text.data(), f.width);
      break;
    }
    case 'I':
      // The range test comes before the cast and also refuses NaN; the value truncates toward zero
      // and is stored little-endian.
      if (f.width != 4 || !(value >= INT32_MIN && value <= INT32_MAX)) return kErrParm;
      for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(value)) >> (8 * i));
      }
      break;
    // Types other than B, N, F and I (such as C) refuse a number.
    default:
      return kErrParm;
  }
  return Changed(field);
}

int f4assignLong(FIELD4* field, long value) {
  if (field == nullptr) return kErrParmNull;
  const FieldLayout& f = field->layout();
  // Only N and F fields with no decimals take the integer path; everything else goes through
  // f4assignDouble.
  if ((f.type == 'N' || f.type == 'F') && f.decimals == 0) {
    if (int rc = field->data->Writable(); rc != kSuccess) return rc;
    uint8_t text[32];
    // FormatInteger writes at most the 32-byte buffer. A wider field gets blanks in front and the
    // number in its last 32 bytes: a width-40 field gets 8 blanks.
    if (f.width > sizeof(text)) {
      std::memset(Bytes(field), ' ', f.width - sizeof(text));
      if (!sdx::xbase::FormatInteger(value, sizeof(text), text)) return kErrParm;
      std::memcpy(Bytes(field) + f.width - sizeof(text), text, sizeof(text));
    } else {
      if (!sdx::xbase::FormatInteger(value, f.width, text)) return kErrParm;
      std::memcpy(Bytes(field), text, f.width);
    }
    return Changed(field);
  }
  return f4assignDouble(field, static_cast<double>(value));
}

int f4assignInt(FIELD4* field, int value) { return f4assignLong(field, value); }

char* f4memoStr(FIELD4* field) {
  if (field == nullptr) return nullptr;
  // Fields that are not memos answer their record text, as f4str does.
  if (!sdx::xbase::IsMemoType(field->layout().type)) return f4str(field);
  return NoThrow<char*>(nullptr, [&] {
    LoadMemo(field);
    return field->memo.data();
  });
}

unsigned long f4memoLen(FIELD4* field) {
  if (field == nullptr) return 0;
  // Fields that are not memos answer their record width.
  if (!sdx::xbase::IsMemoType(field->layout().type)) return field->layout().width;
  return NoThrow<unsigned long>(0, [&] {
    LoadMemo(field);
    return static_cast<unsigned long>(field->memo.size());
  });
}

char* f4memoPtr(FIELD4* field) { return f4memoStr(field); }

int f4memoSetLen(FIELD4* field, unsigned long length) {
  if (field == nullptr) return kErrParmNull;
  if (!sdx::xbase::IsMemoType(field->layout().type)) return kErrParm;
  if (int rc = field->data->Writable(); rc != kSuccess) return rc;
  return NoThrow(kErrMemory, [&] {
    // The memo is loaded first, so resizing keeps its existing text; any growth is filled with NUL
    // bytes.
    LoadMemo(field);
    field->memo.resize(length, '\0');
    field->memo_changed = true;
    return Changed(field);
  });
}

int f4memoAssign(FIELD4* field, const char* text) {
  if (field == nullptr || text == nullptr) return kErrParmNull;
  return f4memoAssignN(field, text, static_cast<unsigned>(std::strlen(text)));
}

int f4memoAssignN(FIELD4* field, const char* text, unsigned length) {
  if (field == nullptr || (text == nullptr && length > 0)) return kErrParmNull;
  // A field that is not a memo is handed to f4assignN.
  if (!sdx::xbase::IsMemoType(field->layout().type)) return f4assignN(field, text, length);
  if (int rc = field->data->Writable(); rc != kSuccess) return rc;
  return NoThrow(kErrMemory, [&] {
    field->memo.assign(text == nullptr ? "" : text, length);
    // Taking the current generation makes the assigned text count as the loaded memo, so a later
    // LoadMemo keeps it instead of reading the file over it.
    field->memo_generation = field->data->generation;
    field->memo_changed = true;
    return Changed(field);
  });
}

}  // extern "C"
