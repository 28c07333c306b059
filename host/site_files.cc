#include "host/site_files.h"

#include <civetweb.h>
#include <sys/stat.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sdx::host {
namespace {

// Suffixes of the files a browser fetches for the site's pages. HTML is not among them: the
// site's HTML files are the extension's templates, whose comments are not for the public, and
// only index pages are served as they are.
constexpr std::array<std::string_view, 11> kServedSuffixes = {
    ".css", ".js", ".svg", ".png", ".gif", ".jpg", ".jpeg", ".ico", ".webp", ".woff", ".woff2"};
constexpr std::array<std::string_view, 2> kIndexPages = {"index.html", "index.htm"};

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether the last path segment names a file the site offers; the segments before it must not
// be hidden ones.
bool IsOffered(std::string_view path, bool is_folder) {
  std::string_view name;
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    name = path.substr(start, end - start);
    if (!name.empty() && name.front() == '.') return false;
    start = end + 1;
  }
  if (is_folder) return true;
  for (std::string_view index : kIndexPages) {
    if (name == index) return true;
  }
  // Test scripts of the site live beside the scripts they test.
  if (EndsWith(name, ".test.js")) return false;
  for (std::string_view suffix : kServedSuffixes) {
    if (EndsWith(name, suffix)) return true;
  }
  return false;
}

bool ParseOffset(std::string_view text, long long* value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

SiteFiles::SiteFiles(const std::string& root) {
  char resolved[PATH_MAX];
  real_root_ = realpath(root.c_str(), resolved) != nullptr ? resolved : root;
}

GateVerdict SiteFiles::Check(const mg_request_info* info, std::string* range) const {
  // With URL decoding off civetweb looks for the path as sent; an escape names no site file.
  std::string_view path = info->local_uri;
  if (path.find('%') != std::string_view::npos) return {404, ""};
  std::string full = real_root_ + std::string(path);
  char resolved[PATH_MAX];
  if (realpath(full.c_str(), resolved) == nullptr) return {};  // civetweb answers 404
  std::string_view real = resolved;
  if (real != real_root_ && !(real.starts_with(real_root_) && real.size() > real_root_.size() &&
                              real[real_root_.size()] == '/')) {
    return {404, ""};
  }
  struct stat status;
  if (stat(resolved, &status) != 0) return {404, ""};
  bool is_folder = S_ISDIR(status.st_mode);
  if (!IsOffered(path, is_folder)) return {404, ""};
  if (is_folder) return {};

  for (int i = 0; i < info->num_headers; ++i) {
    auto& header = const_cast<mg_header&>(info->http_headers[i]);
    if (mg_strcasecmp(header.name, "Range") != 0) continue;
    // civetweb takes the first two numbers it finds and trusts them: "bytes=20000-" on a
    // shorter file gives a negative length. One range "bytes=FIRST-[LAST]" is answered; any
    // other form is ignored (by hiding it from civetweb), as RFC 9110 allows.
    std::string_view value = header.value;
    long long size = status.st_size;
    long long first = 0;
    long long last = size - 1;
    bool valid = value.starts_with("bytes=");
    if (valid) {
      value.remove_prefix(6);
      size_t dash = value.find('-');
      valid = dash != std::string_view::npos && ParseOffset(value.substr(0, dash), &first);
      if (valid && dash + 1 < value.size()) {
        valid = ParseOffset(value.substr(dash + 1), &last) && first <= last;
      }
    }
    if (!valid) {
      header.value = "";
      continue;
    }
    if (first >= size) return {416, "Content-Range: bytes */" + std::to_string(size) + "\r\n"};
    *range = "bytes=" + std::to_string(first) + "-" + std::to_string(std::min(last, size - 1));
    header.value = range->c_str();
  }
  return {};
}

}  // namespace sdx::host
