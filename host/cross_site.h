// Refuses commands that change state (sign-on, replies and closing, saved filters, log off, and
// any POST) when a page of another site sent them: the extension's URLs carry no room for a
// token, so the host judges by what the browser says of the request's origin (Sec-Fetch-Site,
// else Origin against Host). Origins named with --allow-origin count as the site's own. The
// web host owns one and asks it about every request to the extension.
#pragma once

#include <string>
#include <vector>

struct mg_request_info;

namespace sdx::host {

class CrossSiteGuard {
 public:
  explicit CrossSiteGuard(std::vector<std::string> allowed_origins);

  // True when the request is a state-changing command sent cross-site. `host`: the name the
  // request gave for the server (its Host header, or its target's authority), null when none.
  bool Refuses(const mg_request_info* info, const char* host) const;

 private:
  bool IsOwnOrigin(const char* origin, const char* host) const;

  const std::vector<std::string> allowed_origins_;
};

}  // namespace sdx::host
