// What the table fuzzers share: a folder of their own with the engine context, a small valid
// memo file beside the table, and the input written as the table. Header-only, so that it
// stays out of the engine's library.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/xbase/engine_calls.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/os_file.h"

namespace sdx::xbase::fuzzing {

// Removed with its contents when the run ends.
struct TableFolder {
  explicit TableFolder(const char* name) {
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    code4initLow(&code, nullptr, 6502, 1615, 0);
  }
  ~TableFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string table() const { return path + "/t.dbf"; }

  // Writes a memo file of two memos (blocks 8 and 9) as "t.fpt".
  void WriteMemoFile() const {
    std::unique_ptr<MemoFile> memo;
    if (!MemoFile::Create(path + "/t.fpt", 64, &memo).ok()) return;
    uint32_t block = 0;
    memo->Write("first memo", &block);
    memo->Write(std::string(200, 'm'), &block);
  }

  // Writes the fuzzer's input as "t.dbf"; false when it cannot.
  bool WriteTable(const uint8_t* bytes, size_t size) const {
    OsFile file;
    return file.Open(table(), OsFile::Mode::kCreateTruncate).ok() &&
           file.WriteAt(0, bytes, size).ok();
  }

  std::string path;
  CODE4 code;
};

}  // namespace sdx::xbase::fuzzing
