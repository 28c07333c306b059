/*
 * Checks ParseHostOptions and HostUsage through a helper that puts the program name first, so each
 * case lists only its options. One test sets every option in both the "--name value" and
 * "--name=value" forms. Another checks that an empty command line keeps the defaults and that
 * "--help" ends reading before a bad option. The third runs a table of bad command lines, each of
 * which must fail with a non-empty, one-line error.
 */
#include "host/host_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sdx::host {
namespace {

// Takes the list by value, so inserting "sdxhost" as argv[0] leaves the caller's list untouched.
bool Parse(std::vector<const char*> args, HostOptions* options, std::string* error) {
  args.insert(args.begin(), "sdxhost");
  return ParseHostOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(HostOptionsTest, ReadsEveryOptionInBothSpellings) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(
      Parse({"--listen", "0.0.0.0:9000", "--root=/srv/site", "--extension", "/x/e.so",
             "--threads=8", "--max-body", "2048", "--access-log", "/tmp/a.log", "--request-timeout",
             "2500", "--allow-origin", "https://a.example", "--allow-origin=http://b.example:81",
             "--trusted-proxy", "192.0.2.7", "--trusted-proxy=2001:db8::7"},
            &options, &error))
      << error;
  EXPECT_EQ(options.listen, "0.0.0.0:9000");
  EXPECT_EQ(options.root, "/srv/site");
  EXPECT_EQ(options.extension, "/x/e.so");
  EXPECT_EQ(options.threads, 8);
  EXPECT_EQ(options.max_body, 2048u);
  EXPECT_EQ(options.access_log, "/tmp/a.log");
  EXPECT_EQ(options.request_timeout_ms, 2500u);
  EXPECT_EQ(options.allowed_origins,
            (std::vector<std::string>{"https://a.example", "http://b.example:81"}));
  EXPECT_EQ(options.trusted_proxies, (std::vector<std::string>{"192.0.2.7", "2001:db8::7"}));
  EXPECT_FALSE(options.help);

  HostOptions ipv6;
  // A bracketed IPv6 address with port 0 is accepted, and "--no-extension" leaves the extension
  // empty.
  EXPECT_TRUE(Parse({"--listen", "[::1]:0", "--no-extension"}, &ipv6, &error)) << error;
  EXPECT_TRUE(ipv6.extension.empty());
}

TEST(HostOptionsTest, KeepsDefaultsAndStopsAtHelp) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(Parse({}, &options, &error));
  EXPECT_EQ(options.listen, "127.0.0.1:8080");
  EXPECT_EQ(options.threads, kDefaultThreads);
  EXPECT_EQ(options.max_body, kDefaultMaxBody);
  // The parse succeeds although "--bogus" is unknown, which shows that nothing after "--help" is
  // read.
  ASSERT_TRUE(Parse({"--help", "--bogus"}, &options, &error));
  EXPECT_TRUE(options.help);
  std::string usage = HostUsage(options);
  for (const char* name :
       {"--listen", "--root", "--extension", "--no-extension", "--threads", "--max-body",
        "--request-timeout", "--allow-origin", "--trusted-proxy", "--access-log", "--help"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
}

TEST(HostOptionsTest, RefusesBadValuesWithOneLine) {
  // Each entry fails for one cause: a host name or a missing, too large or non-numeric port; a
  // thread count out of range; a size too large or with a unit; a timeout of 50 ms or with a unit;
  // an origin without a scheme; a proxy that is no address; an empty or missing value; an unknown
  // option; or a bare word.
  const std::vector<std::vector<const char*>> kBad = {
      {"--listen", "localhost:80"},
      {"--listen", "127.0.0.1"},
      {"--listen", "1.2.3.4:70000"},
      {"--listen", "1.2.3.4:8x"},
      {"--threads", "0"},
      {"--threads", "-3"},
      {"--threads", "5000"},
      {"--max-body", "4294967296"},
      {"--max-body", "1k"},
      {"--request-timeout", "50"},
      {"--request-timeout", "10s"},
      {"--allow-origin", "evil.example"},
      {"--trusted-proxy", "proxy.example"},
      {"--trusted-proxy", "10"},
      {"--trusted-proxy="},
      {"--root", ""},
      {"--extension="},
      {"--root"},
      {"--unknown"},
      {"stray"},
  };
  for (const auto& args : kBad) {
    HostOptions options;
    std::string error;
    EXPECT_FALSE(Parse(args, &options, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
    // The error must be a single line, without '\n'.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sdx::host
