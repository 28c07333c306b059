#include "host/cross_site.h"

#include <civetweb.h>

#include <array>
#include <string_view>

namespace sdx::host {
namespace {

// The extension's commands that change what the tables or sessions hold.
constexpr std::array<std::string_view, 4> kChangingCommands = {
    "AlertweaveMenu", "EventAddReplyPage", "ManageFilters", "LogOnOff"};

const char* FindHeader(const mg_request_info* info, const char* name) {
  for (int i = 0; i < info->num_headers; ++i) {
    if (mg_strcasecmp(info->http_headers[i].name, name) == 0) return info->http_headers[i].value;
  }
  return nullptr;
}

bool ChangesState(const mg_request_info* info) {
  if (std::string_view(info->request_method) == "POST") return true;
  std::string_view query = info->query_string != nullptr ? info->query_string : "";
  std::string_view command = query.substr(0, query.find_first_of("&?"));
  for (std::string_view changing : kChangingCommands) {
    if (command.size() == changing.size() &&
        mg_strncasecmp(command.data(), changing.data(), command.size()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

CrossSiteGuard::CrossSiteGuard(std::vector<std::string> allowed_origins)
    : allowed_origins_(std::move(allowed_origins)) {}

bool CrossSiteGuard::IsOwnOrigin(const char* origin, const char* host) const {
  std::string_view text = origin;
  for (const std::string& allowed : allowed_origins_) {
    if (text == allowed) return true;
  }
  if (host == nullptr) return false;
  return text == std::string("http://") + host || text == std::string("https://") + host;
}

bool CrossSiteGuard::Refuses(const mg_request_info* info, const char* host) const {
  if (!ChangesState(info)) return false;
  const char* origin = FindHeader(info, "Origin");
  if (origin != nullptr && IsOwnOrigin(origin, host)) return false;
  // Browsers that send Sec-Fetch-Site say outright where the request comes from.
  if (const char* site = FindHeader(info, "Sec-Fetch-Site")) {
    std::string_view value = site;
    return value != "same-origin" && value != "none";
  }
  // Older browsers send Origin with every cross-site form; a request with neither header comes
  // from no browser page at all.
  return origin != nullptr;
}

}  // namespace sdx::host
