// The one scratch file of a fuzzer whose code under test reads a path, not a text: made in a
// folder of its own under /dev/shm (memory, so that each input's write and fsync cost little)
// or TMPDIR, rewritten for every input and removed with its folder when the fuzzer ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace sdx::win {

class FuzzScratchFile {
 public:
  explicit FuzzScratchFile(std::string_view file_name) {
    std::string base = "/dev/shm";
    if (!std::filesystem::is_directory(base)) {
      const char* tmp = getenv("TMPDIR");
      base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/sdx-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder_ = pattern;
    path_ = folder_ + "/" + std::string(file_name);
  }
  ~FuzzScratchFile() { std::filesystem::remove_all(folder_); }
  FuzzScratchFile(const FuzzScratchFile&) = delete;
  FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

  // Replaces the file's content; aborts when it cannot, as the run would then test nothing.
  void Write(std::string_view text) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
      std::perror(path_.c_str());
      std::abort();
    }
  }

  const std::string& folder() const { return folder_; }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace sdx::win
