#include "host/request_gate.h"

#include <civetweb.h>

#include <cstring>
#include <string_view>

namespace sdx::host {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && mg_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A field value may end with blanks (RFC 9112's optional whitespace), which civetweb keeps.
bool IsDigits(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// civetweb parses the head in place: it ends each name where its ':' stood and each value where
// its "\r\n" stood, and stops at the first line that does not start a field. A name followed by
// more than that one zero byte had blanks before its colon ("Content-Length : 5").
bool NameEndsAtItsColon(const mg_header& header) {
  const char* end = header.name + std::strlen(header.name);
  for (const char* p = end + 1; p < header.value; ++p) {
    if (*p != ' ' && *p != '\t') return false;
  }
  return true;
}

// Whether civetweb's parse reached the empty line that ends the head. When it stopped early (a
// folded line, a line without a colon, or the header table full) the lines after the last
// field it kept were never seen, and one of them may frame the body differently.
bool ParsedWholeHead(const mg_request_info* info) {
  if (info->num_headers == 0) return true;
  const char* value = info->http_headers[info->num_headers - 1].value;
  const char* p = value + std::strlen(value);
  // The value's "\r\n" became zero bytes.
  for (int i = 0; i < 2 && *p == '\0'; ++i) ++p;
  return *p == '\r' || *p == '\n';
}

}  // namespace

GateVerdict CheckRequest(const mg_request_info* info) {
  // civetweb found no path of its own in the target.
  if (info->local_uri == nullptr || info->local_uri[0] != '/') return {400, ""};
  if (info->num_headers >= MG_MAX_HEADERS && !ParsedWholeHead(info)) return {431, ""};
  if (!ParsedWholeHead(info)) return {400, ""};

  int lengths = 0;
  int encodings = 0;
  const char* encoding = "";
  for (int i = 0; i < info->num_headers; ++i) {
    const mg_header& header = info->http_headers[i];
    if (!NameEndsAtItsColon(header)) return {400, ""};
    if (EqualsNoCase(header.name, "Content-Length")) {
      // One plain decimal number: not "+5", "5abc" or a list, and not given twice.
      if (++lengths > 1 || !IsDigits(header.value)) return {400, ""};
    } else if (EqualsNoCase(header.name, "Transfer-Encoding")) {
      ++encodings;
      encoding = header.value;
    }
  }
  if (encodings > 0) {
    // Both framings at once is the classic smuggling request; anything but plain "chunked"
    // (as the only coding, once) leaves no way to find the end of the body.
    bool http11 = info->http_version != nullptr && std::strcmp(info->http_version, "1.1") == 0;
    if (lengths > 0 || encodings > 1 || !http11 || !EqualsNoCase(encoding, "chunked")) {
      return {400, ""};
    }
  }

  // A zero byte, once decoded, would end the path early and serve the file named before it.
  std::string_view target = info->local_uri;
  for (size_t at = target.find('%'); at != std::string_view::npos; at = target.find('%', at + 1)) {
    if (target.substr(at + 1, 2) == "00") return {400, ""};
  }
  return {};
}

}  // namespace sdx::host
