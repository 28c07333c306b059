// The header lines the host adds to every answer, its pages and the site's files alike: no
// content sniffing, no framing by other sites, and no Referer, since the session id travels in
// the pages' URLs. The web host gives them to civetweb and to every response writer.
#pragma once

#include <string_view>

namespace sdx::host {

// Each line ends with "\r\n". The policy leaves scripts and styles alone (the site's pages
// carry inline ones), and only forbids framing, which is what clickjacking needs.
inline constexpr std::string_view kSecurityHeaders =
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: frame-ancestors 'self'\r\n"
    "X-Frame-Options: SAMEORIGIN\r\n";

// Pages of the extension carry a session id in their links and forms: no cache keeps them,
// unless the extension chose otherwise.
inline constexpr std::string_view kPageCacheControl = "Cache-Control: no-store\r\n";

}  // namespace sdx::host
