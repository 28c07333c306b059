/*
 * Runs JudgeAbsoluteTarget over a table of targets, all against server port 8080. Accepted targets
 * must give status 0 with their authority as written. Targets naming another address, name, port
 * or scheme must give 421, and malformed ones 400, both with an empty authority.
 */
#include "host/request_target.h"

#include <gtest/gtest.h>

namespace sdx::host {
namespace {

TEST(RequestTargetTest, AbsoluteFormNamesThisServerOnlyByTheAddressAndPortReached) {
  struct Case {
    const char* target;
    const char* local_address;
    int status;
    const char* authority;
  };
  const Case kCases[] = {
      {"http://127.0.0.1:8080/SdxRemote.dll?x", "127.0.0.1", 0, "127.0.0.1:8080"},
      {"HTTP://LocalHost:8080/", "127.0.0.1", 0, "LocalHost:8080"},
      {"http://localhost:8080/", "127.9.9.9", 0, "localhost:8080"},
      {"http://[::1]:8080/", "::1", 0, "[::1]:8080"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "::1", 0, "[0:0:0:0:0:0:0:1]:8080"},
      {"http://localhost:8080/", "::1", 0, "localhost:8080"},
      {"http://192.0.2.5:8080?q", "192.0.2.5", 0, "192.0.2.5:8080"},
      // Another address, name, port or scheme: another server's.
      {"http://localhost:8080/", "192.0.2.5", 421, ""},
      {"http://192.0.2.6:8080/", "192.0.2.5", 421, ""},
      {"http://viewer.example:8080/", "192.0.2.5", 421, ""},
      {"http://127.0.0.1/", "127.0.0.1", 421, ""},
      {"http://127.0.0.1:80/", "127.0.0.1", 421, ""},
      {"https://127.0.0.1:8080/", "127.0.0.1", 421, ""},
      {"ftp://127.0.0.1:8080/", "127.0.0.1", 421, ""},
      {"http://127.0.0.1:8080/", "", 421, ""},
      // Not an authority at all.
      {"*", "127.0.0.1", 400, ""},
      {"://127.0.0.1:8080/", "127.0.0.1", 400, ""},
      {"http://u:p@127.0.0.1:8080/", "127.0.0.1", 400, ""},
      {"http://127.0.0.1:80a/", "127.0.0.1", 400, ""},
      {"http://127.0.0.1:99999/", "127.0.0.1", 400, ""},
      {"http://127.0.0.1:0/", "127.0.0.1", 400, ""},
      {"http://:8080/", "127.0.0.1", 400, ""},
      {"http://[::1/", "::1", 400, ""},
      {"http://[::1]x/", "::1", 400, ""},
  };
  for (const Case& c : kCases) {
    // Every case uses port 8080, so only targets whose port resolves to 8080 can pass.
    TargetVerdict verdict = JudgeAbsoluteTarget(c.target, c.local_address, 8080);
    EXPECT_EQ(verdict.status, c.status) << c.target << " at " << c.local_address;
    EXPECT_EQ(verdict.authority, c.authority) << c.target;
  }
}

}  // namespace
}  // namespace sdx::host
