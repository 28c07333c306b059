/*
 * Parses the host's command line into HostOptions and builds its usage text. An argument is a flag
 * (--help, --no-extension), --name=value, or --name with its value in the next argument. Each
 * value is checked, and the first bad one stops parsing with a message in *error. Options not
 * given keep what the caller put in *options, and HostUsage shows those same fields as defaults.
 */
#include "host/host_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <limits>
#include <string_view>

namespace sdx::host {
namespace {

// The whole text must be decimal digits within `max`. from_chars stops at the first other
// character, so "12a" leaves `end` short and fails. A sign, a space or a value past the uint64
// range fails too.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && *value <= max;
}

// civetweb takes numeric addresses only: "1.2.3.4:80" or "[::1]:80".
bool ValidListen(std::string_view text) {
  // The last colon splits, so "[::1]:80" gives "[::1]" and "80". An unbracketed "::1:80" gives
  // "::1", which then fails the IPv4 parse.
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string address(text.substr(0, colon));
  uint64_t port = 0;
  // Port 0 passes, which the usage offers for picking a free port.
  if (!ParseNumber(text.substr(colon + 1), 65535, &port)) return false;
  unsigned char binary[16];
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    return inet_pton(AF_INET6, address.substr(1, address.size() - 2).c_str(), binary) == 1;
  }
  return inet_pton(AF_INET, address.c_str(), binary) == 1;
}

}  // namespace

bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // --help returns at once: arguments after it are neither parsed nor checked.
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      return true;
    }
    // --no-extension clears any library set so far. A later --extension sets it again, so the last
    // of the two wins.
    if (arg == "--no-extension") {
      options->extension.clear();
      continue;
    }
    std::string_view name = arg;
    std::string_view value;
    bool has_value = false;
    // Only a "--" argument with '=' is split. "--root=" gives an empty value instead of taking the
    // next argument.
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    bool known = name == "--listen" || name == "--root" || name == "--extension" ||
                 name == "--threads" || name == "--max-body" || name == "--access-log" ||
                 name == "--request-timeout" || name == "--allow-origin" ||
                 name == "--trusted-proxy";
    if (!known) {
      *error = "unknown option '" + std::string(arg) + "' (see --help)";
      return false;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        *error = "option " + std::string(name) + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so "--root --threads" sets the root to
      // "--threads".
      value = argv[++i];
    }
    uint64_t number = 0;
    if (name == "--listen") {
      if (!ValidListen(value)) {
        *error =
            "--listen wants ADDR:PORT with a numeric address, got '" + std::string(value) + "'";
        return false;
      }
      options->listen = value;
    } else if (name == "--root") {
      if (value.empty()) {
        *error = "--root wants a folder";
        return false;
      }
      options->root = value;
    } else if (name == "--extension") {
      if (value.empty()) {
        *error = "--extension wants a library path (or use --no-extension)";
        return false;
      }
      options->extension = value;
    } else if (name == "--threads") {
      // Zero passes ParseNumber, so it is refused here.
      if (!ParseNumber(value, 4096, &number) || number == 0) {
        *error = "--threads wants a count from 1 to 4096, got '" + std::string(value) + "'";
        return false;
      }
      options->threads = static_cast<int>(number);
    } else if (name == "--max-body") {
      // The bound is 4294967295, the uint32 maximum.
      if (!ParseNumber(value, std::numeric_limits<uint32_t>::max(), &number)) {
        *error = "--max-body wants a byte count below 4 GiB, got '" + std::string(value) + "'";
        return false;
      }
      options->max_body = number;
    } else if (name == "--allow-origin") {
      if (!value.starts_with("http://") && !value.starts_with("https://")) {
        *error = "--allow-origin wants an origin such as https://host:port, got '" +
                 std::string(value) + "'";
        return false;
      }
      // Each --allow-origin adds to the list. Only the scheme is checked here; CrossSiteGuard
      // compares the whole text against the Origin header.
      options->allowed_origins.emplace_back(value);
    } else if (name == "--trusted-proxy") {
      // Written as the host sees its peers: dotted IPv4 or IPv6 text, never a name.
      if (value.find_first_not_of("0123456789abcdefABCDEF.:") != std::string_view::npos ||
          value.find_first_of(".:") == std::string_view::npos) {
        *error = "--trusted-proxy wants an IP address such as 192.0.2.7, got '" +
                 std::string(value) + "'";
        return false;
      }
      options->trusted_proxies.emplace_back(value);
    } else if (name == "--request-timeout") {
      // The bounds are 100 ms and one hour, 3600 * 1000 = 3600000 ms.
      if (!ParseNumber(value, 3600 * 1000, &number) || number < 100) {
        *error = "--request-timeout wants milliseconds from 100 to 3600000, got '" +
                 std::string(value) + "'";
        return false;
      }
      options->request_timeout_ms = number;
    } else {
      if (value.empty()) {
        *error = "--access-log wants a file";
        return false;
      }
      options->access_log = value;
    }
  }
  return true;
}

std::string HostUsage(const HostOptions& defaults) {
  // Defaults come from `defaults`; an empty extension is shown as "none", as after --no-extension.
  std::string text =
      "usage: sdxhost [options]\n"
      "Serves the extension library at /SdxRemote.dll (any letter case) and the static files\n"
      "of the web root everywhere else. SIGTERM or SIGINT: finish running requests, unload the\n"
      "extension, exit 0.\n\n"
      "  --listen ADDR:PORT   address to listen on (default " +
      defaults.listen +
      "; port 0 picks a free port)\n"
      "  --root DIR           web root of the static files (default " +
      defaults.root +
      ")\n"
      "  --extension PATH     extension library to load (default " +
      (defaults.extension.empty() ? std::string("none") : defaults.extension) +
      ")\n"
      "  --no-extension       serve the web root only; /SdxRemote.dll answers 503\n"
      "  --threads N          worker threads, one per open connection (default " +
      std::to_string(defaults.threads) +
      ")\n"
      "  --max-body BYTES     largest request body; larger ones get 413 (default " +
      std::to_string(defaults.max_body) +
      ")\n"
      "  --request-timeout MS time a request head may take to arrive, and then its body\n"
      "                       (default " +
      std::to_string(defaults.request_timeout_ms) +
      ")\n"
      "  --allow-origin URL   an origin whose pages may send sign-ons, replies and saved\n"
      "                       filters besides the host's own; repeatable (default: none)\n"
      "  --trusted-proxy ADDR a TLS proxy, besides loopback, whose X-Forwarded-Proto: https\n"
      "                       marks its requests as HTTPS; repeatable (default: none)\n"
      "  --access-log FILE    append one line per request to FILE (default: none)\n"
      "  --help               show this text\n";
  return text;
}

}  // namespace sdx::host
