#include "host/trusted_proxies.h"

#include <gtest/gtest.h>

namespace sdx::host {
namespace {

TEST(TrustedProxiesTest, BelievesForwardedHttpsOnlyFromTrustedPeers) {
  const TrustedProxies proxies({"192.0.2.7", "2001:db8::7"});
  struct Case {
    const char* peer;
    const char* forwarded_proto;
    bool own_tls;
    bool https;
  };
  const Case kCases[] = {
      {"127.0.0.1", "https", false, true},
      {"127.3.4.5", "HTTPS", false, true},
      {"::1", " https ", false, true},
      {"::ffff:127.0.0.1", "https", false, true},
      {"192.0.2.7", "https", false, true},
      {"2001:db8::7", "https, http", false, true},
      // The proxy nearest the client set the first value.
      {"127.0.0.1", "http, https", false, false},
      {"127.0.0.1", "http", false, false},
      {"127.0.0.1", nullptr, false, false},
      {"127.0.0.1", "", false, false},
      {"127.0.0.1", "httpsx", false, false},
      // Anyone else could send the header itself.
      {"192.0.2.8", "https", false, false},
      {"10.127.0.1", "https", false, false},
      {"::ffff:192.0.2.7", "https", false, false},
      // The host's own TLS needs no word from a proxy.
      {"192.0.2.8", nullptr, true, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(proxies.OverHttps(c.peer, c.forwarded_proto, c.own_tls), c.https)
        << c.peer << " " << (c.forwarded_proto != nullptr ? c.forwarded_proto : "(none)");
  }
}

}  // namespace
}  // namespace sdx::host
