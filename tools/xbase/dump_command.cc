// `xbase dump FILE [--from N] [--count N] [--csv]`: the records of a table in record-number
// order, as text lines or as CSV.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/dbf_table.h"
#include "platform/xbase/field_value.h"
#include "platform/xbase/file_names.h"
#include "tools/xbase/commands.h"

namespace sdx::tools {

namespace {

// Accepts only a plain decimal of at most 10 characters: empty text fails before strtoul runs, a
// leading '-' is refused because strtoul would wrap it to a huge value, and the UINT32_MAX test is
// needed since ten digits reach 9999999999.
bool ParseCount(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (*end != '\0' || text[0] == '-' || v > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Quotes a value only when it holds a comma, a quote, CR or LF, doubling each inner quote: a"b
// becomes "a""b".
std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// Character fields are padded on disk, so trailing spaces and NUL bytes are dropped before
// printing.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

// Options may come in any order around FILE; a second bare argument, an unknown option, a missing
// or unparsable value, or --from 0 all end in the usage message with kExitUsage.
int RunDump(const std::vector<std::string>& args) {
  std::string file;
  uint32_t from = 1;
  uint32_t count = UINT32_MAX;
  bool csv = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--csv") {
      csv = true;
    } else if (args[i] == "--from" && i + 1 < args.size() && ParseCount(args[i + 1], &from) &&
               from > 0) {
      ++i;
    } else if (args[i] == "--count" && i + 1 < args.size() && ParseCount(args[i + 1], &count)) {
      ++i;
    } else if (file.empty() && !args[i].starts_with("--")) {
      file = args[i];
    } else {
      std::fprintf(stderr, "usage: xbase dump FILE [--from N] [--count N] [--csv]\n");
      return kExitUsage;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: xbase dump FILE [--from N] [--count N] [--csv]\n");
    return kExitUsage;
  }

  std::unique_ptr<xbase::DbfTable> table;
  xbase::Status s = xbase::DbfTable::Open(xbase::WithDefaultExtension(file, "dbf"), true, &table);
  uint32_t records = 0;
  if (s.ok()) s = table->ReadRecordCount(&records);
  if (!s.ok()) {
    std::fprintf(stderr, "xbase: %s\n", s.message().c_str());
    return kExitBadFile;
  }
  const auto& fields = table->fields();
  if (csv) {
    std::string line = "DELETED";
    // Appended piece by piece: g++ 12 at -O3 reports a false overlap (-Wrestrict) for a
    // literal plus a temporary string.
    for (const auto& f : fields) line.append(",").append(CsvField(f.name));
    std::printf("%s\n", line.c_str());
  }
  int result = kExitOk;
  std::vector<uint8_t> record(table->record_length());
  // n is 64-bit so that neither ++n nor n - from can wrap near UINT32_MAX; with from 3 and count
  // 2, records 3 and 4 are printed.
  for (uint64_t n = from; n <= records && n - from < count; ++n) {
    const uint32_t number = static_cast<uint32_t>(n);
    s = table->ReadRecord(number, record.data());
    // An unreadable record stops the dump at once, while a bad memo below only marks the exit code
    // and the line is still printed.
    if (!s.ok()) {
      std::fprintf(stderr, "xbase: record %u: %s\n", number, s.message().c_str());
      return kExitBadFile;
    }
    // A '*' in the first record byte marks the record deleted.
    const bool deleted = record[0] == '*';
    // CSV rows start with the DELETED column 0 or 1; text lines start with "#N", followed by " *"
    // for a deleted record.
    std::string line = csv ? (deleted ? "1" : "0") : "#";
    if (!csv) line.append(std::to_string(number)).append(deleted ? " *" : "");
    for (const auto& f : fields) {
      std::string value;
      if (xbase::IsMemoType(f.type)) {
        s = table->ReadMemo(f, record.data(), &value);
        if (!s.ok()) {
          std::fprintf(stderr, "xbase: record %u field %s: %s\n", number, f.name.c_str(),
                       s.message().c_str());
          result = kExitBadFile;
        }
      } else {
        value = xbase::FieldText(f, record.data());
        if (f.type == 'C') value = TrimRight(value);
      }
      if (csv) {
        line.append(",").append(CsvField(value));
      } else {
        line.append(" ").append(f.name).append("=").append(value);
      }
    }
    std::printf("%s\n", line.c_str());
  }
  return result;
}

}  // namespace sdx::tools
