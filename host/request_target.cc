/*
 * Splits an absolute-form target into scheme, authority, host and port, and answers 400 when the
 * authority cannot be read. It answers 421 when the scheme, the port or the host do not name the
 * address and port the client reached. Hosts are compared as binary addresses parsed by inet_pton,
 * so different spellings of one address match. The name "localhost" matches only when the reached
 * address is a loopback one. An accepted target returns its authority exactly as written.
 */
#include "host/request_target.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>

#include <cstring>

namespace sdx::host {
namespace {

// The port an authority without one implies, so such a target only names this server when it
// listens on 80.
constexpr int kHttpPort = 80;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size check comes first because mg_strncasecmp compares only `a.size()` bytes, and a
  // shorter `b` would otherwise match as a prefix.
  return a.size() == b.size() && mg_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// An IP address in binary, so that "::1" and "0:0:0:0:0:0:0:1" are one address.
struct Address {
  int family = 0;
  // Sixteen bytes hold either family. An IPv4 address fills only the first four, and the rest stay
  // zero from the initialiser, so operator== can compare all sixteen.
  unsigned char bytes[sizeof(in6_addr)] = {};

  bool operator==(const Address& other) const {
    return family == other.family && std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
  }
};

bool ParseAddress(std::string_view text, Address* address) {
  // inet_pton needs a NUL-terminated string, which a string_view does not promise.
  std::string copy(text);
  if (inet_pton(AF_INET, copy.c_str(), address->bytes) == 1) {
    address->family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, copy.c_str(), address->bytes) == 1) {
    address->family = AF_INET6;
    return true;
  }
  return false;
}

bool IsLoopback(const Address& address) {
  if (address.family == AF_INET) return address.bytes[0] == 127;
  static const unsigned char kLoopback6[sizeof(in6_addr)] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 1};
  return address.family == AF_INET6 && std::memcmp(address.bytes, kLoopback6, 16) == 0;
}

bool IsDigits(std::string_view text) {
  for (char c : text) {
    // An empty text passes, so an absent port gets through to the default of kHttpPort.
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

TargetVerdict JudgeAbsoluteTarget(std::string_view target, std::string_view local_address,
                                  int server_port) {
  size_t scheme_end = target.find("://");
  // Refuses both "*" (no "://" at all) and "://host" (an empty scheme).
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {400, ""};
  std::string_view scheme = target.substr(0, scheme_end);
  std::string_view rest = target.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information in an http URI is deprecated and only ever used to mislead (RFC 9110 4.2.4).
  if (authority.find('@') != std::string_view::npos) return {400, ""};

  std::string_view host = authority;
  std::string_view port_text;
  // Inside brackets the colons belong to the IPv6 literal. "[::1]:8080" gives host "::1" and port
  // "8080", while "[::1]x" is refused because text follows ']' without a ':'.
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return {400, ""};
    port_text = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port_text.empty() && !port_text.starts_with(':')) return {400, ""};
    if (!port_text.empty()) port_text.remove_prefix(1);
  } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon, so an unbracketed IPv6 literal such as "::1" leaves an empty host
    // and is refused below.
    port_text = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  // Five digits at most keeps std::stoi from overflowing; "99999" still passes here and is refused
  // by the range check next.
  if (host.empty() || !IsDigits(port_text) || port_text.size() > 5) return {400, ""};
  int port = port_text.empty() ? kHttpPort : std::stoi(std::string(port_text));
  if (port == 0 || port > 65535) return {400, ""};

  // The host speaks plain HTTP only; any other scheme is some other server's.
  if (!EqualsNoCase(scheme, "http") || port != server_port) return {421, ""};
  Address own;
  // With an unknown or unreadable local address, nothing can be shown to name this server, so the
  // target is treated as another server's.
  if (!ParseAddress(local_address, &own)) return {421, ""};
  Address named;
  // A literal address must equal the reached one; any name other than "localhost" (in any case)
  // never matches, so "viewer.example" gets 421.
  bool ours = ParseAddress(host, &named) ? named == own
                                         : EqualsNoCase(host, "localhost") && IsLoopback(own);
  if (!ours) return {421, ""};
  // The port is kept as written, e.g. "LocalHost:8080", so the authority can serve as the Host
  // header.
  return {0, std::string(authority)};
}

}  // namespace sdx::host
