// Which peers may tell the host that their client came over HTTPS: a TLS proxy in front of the
// host says so with "X-Forwarded-Proto: https", which is believed only from loopback or from an
// address named with --trusted-proxy, since any client could send the header itself. The web
// host owns one and asks it about every request to the extension.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sdx::host {

class TrustedProxies {
 public:
  // `addresses`: peers trusted besides loopback, written as civetweb writes remote addresses
  // ("192.0.2.7", "2001:db8::7").
  explicit TrustedProxies(std::vector<std::string> addresses);

  // True when the request from `peer` came over TLS: the host's own (`own_tls`), or a trusted
  // peer's `forwarded_proto` (the X-Forwarded-Proto header, null when absent) says "https".
  bool OverHttps(std::string_view peer, const char* forwarded_proto, bool own_tls) const;

 private:
  bool Trusts(std::string_view peer) const;

  const std::vector<std::string> addresses_;
};

}  // namespace sdx::host
