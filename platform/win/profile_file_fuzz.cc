// Fuzzes the profile (INI) file reader and writer. The input's first three lines are a section,
// a key and a value; the rest is the file. The three readers run on the file, then the value is
// written and must read back as written (trimmed), and the key deleted must read as missing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/fuzz_scratch_file.h"
#include "platform/win/profile_file.h"

namespace {

std::string_view NextLine(std::string_view* input) {
  const size_t end = input->find('\n');
  const std::string_view line = input->substr(0, end);
  *input = end == std::string_view::npos ? std::string_view() : input->substr(end + 1);
  return line;
}

std::string_view TrimmedAsWritten(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A default no file can hold: a line never ends in a line feed of its own.
constexpr std::string_view kMissing = "\nmissing\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sdx::win::FuzzScratchFile scratch("fuzz.ini");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string section(NextLine(&input));
  const std::string key(NextLine(&input));
  const std::string value(NextLine(&input));
  scratch.Write(input);
  const std::string& path = scratch.path();

  sdx::win::GetPrivateProfileString(section, key, kMissing, path);
  sdx::win::GetPrivateProfileInt(section, key, -1, path);
  sdx::win::GetPrivateProfileSection(section, path);

  if (sdx::win::WritePrivateProfileString(section, key, value, path)) {
    const std::string read_back = sdx::win::GetPrivateProfileString(
        TrimmedAsWritten(section), TrimmedAsWritten(key), kMissing, path);
    if (read_back != TrimmedAsWritten(value)) __builtin_trap();
    if (sdx::win::DeletePrivateProfileKey(TrimmedAsWritten(section), TrimmedAsWritten(key), path) &&
        sdx::win::GetPrivateProfileString(TrimmedAsWritten(section), TrimmedAsWritten(key),
                                          kMissing, path) != kMissing) {
      __builtin_trap();
    }
  }
  return 0;
}
