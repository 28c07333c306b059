// `xbase check FILE`: the production index against its own structure and the table's records,
// on a table other programs may be writing.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/xbase/commands.h"
#include "tools/xbase/indexed_table.h"

namespace sdx::tools {
namespace {

// Says how the check met the table's writers, so that a clean answer on a live table can be
// trusted: records that changed under it were checked again with their writers held off.
void PrintInFlight(const xbase::CdxInFlight& in_flight) {
  if (in_flight.rechecked == 0 && in_flight.unsettled == 0) {
    std::printf("in flight: none, no writer held off\n");
    return;
  }
  const size_t records = in_flight.records.size();
  std::printf(
      "in flight: %zu record%s checked again (%u check%s across the tags) with their "
      "writers held off for %.1f ms",
      records, records == 1 ? "" : "s", in_flight.rechecked, in_flight.rechecked == 1 ? "" : "s",
      in_flight.held.count() / 1000.0);
  if (in_flight.unsettled != 0) {
    std::printf("; %u kept locked by their writers, not checked", in_flight.unsettled);
  }
  std::printf("\n");
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: xbase check FILE\n");
    return kExitUsage;
  }
  IndexedTable t;
  if (!OpenIndexedTable(args[0], true, &t)) return kExitBadFile;
  xbase::Status s = t.index->CheckStructure();
  if (!s.ok()) {
    std::fprintf(stderr, "xbase: %s: %s\n", t.index->file()->path().c_str(), s.message().c_str());
    return kExitBadFile;
  }
  int faults = 0;
  xbase::CdxInFlight in_flight;
  for (const auto& tag : t.index->tags()) {
    std::vector<std::string> notes;
    uint64_t entries = 0;
    s = t.index->CheckTag(*tag, &notes, &entries, &in_flight);
    for (const std::string& note : notes) {
      std::printf("%s: note: %s\n", tag->tag->name().c_str(), note.c_str());
    }
    if (!s.ok()) {
      // The check's own messages name the tag already.
      const std::string where = "tag " + tag->tag->name() + ": ";
      const bool named = s.message().compare(0, where.size(), where) == 0;
      std::fprintf(stderr, "xbase: %s%s\n", named ? "" : where.c_str(), s.message().c_str());
      ++faults;
      continue;
    }
    std::printf("%s: ok, %llu entries\n", tag->tag->name().c_str(),
                static_cast<unsigned long long>(entries));
  }
  PrintInFlight(in_flight);
  return faults == 0 ? kExitOk : kExitBadFile;
}

}  // namespace sdx::tools
