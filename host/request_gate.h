// The checks every request passes before the extension or the static files see it: the framing
// rules of RFC 9112 that a proxy in front of the host must read the same way (one body length,
// no folded or dropped header lines, no zero byte hidden in the path). civetweb's parse of the
// head is all the host has, so the gate reads that parse and refuses what it cannot trust.
#pragma once

#include <string>

struct mg_request_info;

namespace sdx::host {

// What the gate decided: `status` 0 lets the request on; otherwise the host answers `status`
// with the extra header lines `headers` and closes the connection.
struct GateVerdict {
  int status = 0;
  std::string headers;
};

GateVerdict CheckRequest(const mg_request_info* info);

}  // namespace sdx::host
