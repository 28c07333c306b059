// The command line of sdxhost: where to listen, what to serve and with which limits. Filled once
// by main() from argv and read by the web host; nothing here touches the network or the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdx::host {

inline constexpr uint64_t kDefaultMaxBody = 1024 * 1024;
// Each open connection holds a thread until its head arrives (or the request timeout passes),
// so the count bounds how many idle or slow clients the host bears before others must wait.
inline constexpr int kDefaultThreads = 512;
inline constexpr uint64_t kDefaultRequestTimeoutMs = 10000;

struct HostOptions {
  std::string listen = "127.0.0.1:8080";  // ADDR:PORT; port 0 asks the system for a free one
  std::string root;                       // web root of the static files
  std::string extension;                  // extension library; empty: serve the site only
  int threads = kDefaultThreads;
  uint64_t max_body = kDefaultMaxBody;  // larger request bodies are refused with 413
  std::string access_log;               // empty: no access log
  // How long a request head may take to arrive, and then its body: a client slower than that
  // gets 408 (or, for a head, the connection closed) and gives its worker back.
  uint64_t request_timeout_ms = kDefaultRequestTimeoutMs;
  // Origins ("https://viewer.example") whose pages may send state-changing commands besides
  // the host's own.
  std::vector<std::string> allowed_origins;
  // Addresses of TLS proxies, besides loopback, whose X-Forwarded-Proto the host believes.
  std::vector<std::string> trusted_proxies;
  bool help = false;
};

// Reads argv into `options`, which holds the defaults on entry. On a bad option returns false
// with a one-line `error`; "--help" sets options->help and stops reading.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error);

// The text of "sdxhost --help", listing every option with its current value as default.
std::string HostUsage(const HostOptions& defaults);

}  // namespace sdx::host
