// The tables other xBase engines wrote, kept in the repository's tests/fixtures folder, and the
// helpers that reach them. Every helper fails the test with a message naming the missing file,
// so that a test stops there instead of reading past the end of an empty copy.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

namespace sdx::xbase::testing {

// The folder of fixture set `set` ("xbase-golden", "vfp-northwind").
inline std::string FixtureDir(const std::string& set) {
  return std::string(SDX_FIXTURE_DIR) + "/" + set;
}

// One file of the fixtures, `relative` to the fixtures folder ("xbase-golden/Alarms.cdx").
inline std::string FixturePath(const std::string& relative) {
  return std::string(SDX_FIXTURE_DIR) + "/" + relative;
}

// Copies every file of a fixture set into `dir`, writable (the fixtures are read-only).
[[nodiscard]] inline ::testing::AssertionResult CopyFixtures(const std::string& set,
                                                             const std::string& dir) {
  std::error_code ec;
  int copied = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FixtureDir(set), ec)) {
    const auto target = std::filesystem::path(dir) / entry.path().filename();
    if (!std::filesystem::copy_file(entry.path(), target, ec)) {
      return ::testing::AssertionFailure()
             << "cannot copy fixture " << entry.path() << ": " << ec.message();
    }
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    ++copied;
  }
  if (copied == 0) {
    return ::testing::AssertionFailure() << "fixture set " << FixtureDir(set) << " is missing";
  }
  return ::testing::AssertionSuccess();
}

// The bytes of one fixture file; fails when it is missing or empty.
[[nodiscard]] inline ::testing::AssertionResult ReadFixture(const std::string& relative,
                                                            std::vector<uint8_t>* bytes) {
  std::ifstream in(FixturePath(relative), std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  if (bytes->empty()) {
    return ::testing::AssertionFailure() << "fixture " << FixturePath(relative) << " is missing";
  }
  return ::testing::AssertionSuccess();
}

// The listing.json of a fixture set: what the independent readers found in its tables.
[[nodiscard]] inline ::testing::AssertionResult LoadListing(const std::string& set,
                                                            nlohmann::json* listing) {
  std::vector<uint8_t> bytes;
  ::testing::AssertionResult read = ReadFixture(set + "/listing.json", &bytes);
  if (!read) return read;
  *listing = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (listing->is_discarded()) {
    return ::testing::AssertionFailure()
           << "fixture " << FixturePath(set + "/listing.json") << " is not JSON";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace sdx::xbase::testing
