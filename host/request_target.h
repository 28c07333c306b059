// Judges a request target in absolute form ("http://127.0.0.1:8080/SdxRemote.dll?..."), which
// RFC 9112 asks every server to accept: it is served as its path when it names this server,
// and refused otherwise, so that the host never passes for a proxy to another. The host has no
// name of its own, so "this server" is the address and port the client reached ("localhost"
// too, on loopback). The web host asks about every target that is not a plain path.
#pragma once

#include <string>
#include <string_view>

namespace sdx::host {

struct TargetVerdict {
  int status = 0;         // 0: the target names this server; else 400 (malformed) or 421
  std::string authority;  // the target's "host[:port]", which stands in for the Host header
};

// `local_address`: the address the client reached, as LocalAddressOf gives it ("" unknown);
// `server_port`: the port it reached.
TargetVerdict JudgeAbsoluteTarget(std::string_view target, std::string_view local_address,
                                  int server_port);

}  // namespace sdx::host
