/*
 * Tells whether a request reached the host over HTTPS: the host's own TLS settles it; otherwise
 * the first X-Forwarded-Proto value counts only from loopback or from a configured address that
 * matches as exact text.
 */
#include "host/trusted_proxies.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace sdx::host {
namespace {

bool IsLoopback(std::string_view peer) {
  return peer.starts_with("127.") || peer == "::1" || peer.starts_with("::ffff:127.");
}

// The first of the header's comma-separated values, the one the proxy nearest the client set,
// without the blanks around it.
std::string_view FirstValue(std::string_view header) {
  // Without a comma, find gives npos and substr keeps the whole header; "https, http" yields
  // "https".
  header = header.substr(0, header.find(','));
  const size_t start = header.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const size_t end = header.find_last_not_of(" \t");
  return header.substr(start, end - start + 1);
}

bool IsHttps(std::string_view value) {
  constexpr std::string_view kHttps = "https";
  return value.size() == kHttps.size() &&
         std::equal(value.begin(), value.end(), kHttps.begin(), [](char a, char b) {
           // Only the value is lowered, so "HTTPS" matches, while the size check rejects "httpsx".
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

TrustedProxies::TrustedProxies(std::vector<std::string> addresses)
    : addresses_(std::move(addresses)) {}

bool TrustedProxies::Trusts(std::string_view peer) const {
  return IsLoopback(peer) ||
         std::find(addresses_.begin(), addresses_.end(), peer) != addresses_.end();
}

bool TrustedProxies::OverHttps(std::string_view peer, const char* forwarded_proto,
                               bool own_tls) const {
  if (own_tls) return true;
  return forwarded_proto != nullptr && Trusts(peer) && IsHttps(FirstValue(forwarded_proto));
}

}  // namespace sdx::host
