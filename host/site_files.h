// What the host serves from the web root: only what a browser needs for the site (index pages,
// style sheets, scripts, images, fonts), never dotfiles, templates, build or test files,
// nor anything a symlink leads to outside the root; and byte ranges civetweb can answer right.
// The web host owns one and asks it about every request civetweb would answer from the root.
#pragma once

#include <string>

#include "host/request_gate.h"

struct mg_request_info;

namespace sdx::host {

class SiteFiles {
 public:
  // `root` must exist; it is resolved once, so that a later symlink swap of it changes nothing.
  explicit SiteFiles(const std::string& root);

  // Status 0 lets civetweb serve the request; 404 hides a file the site does not offer; 416
  // answers a range past the end of the file. A Range header civetweb would misread is
  // rewritten into `range` (which must outlive the request) or hidden from it.
  GateVerdict Check(const mg_request_info* info, std::string* range) const;

 private:
  std::string real_root_;
};

}  // namespace sdx::host
