#include "host/web_host.h"

#include <civetweb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/connection_socket.h"
#include "host/request_gate.h"
#include "host/request_target.h"
#include "host/security_headers.h"

namespace sdx::host {
namespace {

constexpr std::string_view kExtensionPath = "/SdxRemote.dll";
// Long enough to join a browser's next click, short enough that idle connections give their
// worker thread back quickly.
constexpr int kKeepAliveMs = 1000;
// Bytes the writer may hold before the timer sends them: short against a person watching a page
// grow, long against the cost of one socket write per row.
constexpr std::chrono::microseconds kFlushDelay{2000};
// A pattern no request path matches: switches CGI and server-side includes off.
constexpr const char* kNeverMatches = "$^";
// The answer to "OPTIONS *": what the host serves, the extension and the site together.
constexpr const char* kServerOptions = "Allow: GET, HEAD, POST\r\nContent-Length: 0\r\n";

bool IsExtensionPath(const char* path) {
  return path != nullptr && std::string_view(path).size() == kExtensionPath.size() &&
         mg_strcasecmp(path, kExtensionPath.data()) == 0;
}

// Whether the absolute-form target of a request names this server; the socket tells the
// address the client reached.
TargetVerdict JudgeTarget(const mg_request_info* info) {
  int fd = FindConnectionSocket(info->remote_addr, info->remote_port, info->server_port);
  return JudgeAbsoluteTarget(info->request_uri, LocalAddressOf(fd), info->server_port);
}

}  // namespace

WebHost::WebHost(const HostOptions& options, HttpExtensionProcFn proc)
    : options_(options),
      bridge_(proc, options.max_body),
      site_(options.root),
      cross_site_(options.allowed_origins),
      trusted_proxies_(options.trusted_proxies),
      timer_(kFlushDelay),
      watch_(std::chrono::milliseconds(options.request_timeout_ms)) {}

WebHost::~WebHost() { Stop(); }

bool WebHost::Start(std::string* error) {
  std::string threads = std::to_string(options_.threads);
  // civetweb's limit for a whole request head; the watch holds bodies to the same time.
  std::string request_timeout = std::to_string(options_.request_timeout_ms);
  std::string keep_alive = std::to_string(kKeepAliveMs);
  // civetweb ends the text with the head's own "\r\n".
  std::string additional_header(kSecurityHeaders.substr(0, kSecurityHeaders.size() - 2));
  std::vector<const char*> config = {
      "listening_ports",
      options_.listen.c_str(),
      "document_root",
      options_.root.c_str(),
      "num_threads",
      threads.c_str(),
      "tcp_nodelay",
      "1",
      "enable_keep_alive",
      "yes",
      "keep_alive_timeout_ms",
      keep_alive.c_str(),
      "request_timeout_ms",
      request_timeout.c_str(),
      "enable_directory_listing",
      "no",
      // The gate sees the path as sent, so that "%00" or "%2e" cannot hide from it; the site's
      // file names need no escapes.
      "decode_url",
      "no",
      "index_files",
      "index.html,index.htm",
      "cgi_pattern",
      kNeverMatches,
      "ssi_pattern",
      kNeverMatches,
      "access_control_allow_origin",
      "",
      "access_control_allow_methods",
      "",
      "access_control_allow_headers",
      "",
      "additional_header",
      additional_header.c_str(),
      // civetweb would take an absolute-form target on this port for its own only when it
      // names the "authentication_domain"; the host judges the name itself (JudgeTarget).
      "enable_auth_domain_check",
      "no",
  };
  if (!options_.access_log.empty()) {
    config.push_back("access_log_file");
    config.push_back(options_.access_log.c_str());
  }
  config.push_back(nullptr);

  mg_callbacks callbacks{};
  callbacks.begin_request = &WebHost::BeginRequest;
  callbacks.init_thread = &WebHost::InitThread;
  callbacks.log_message = &WebHost::LogMessage;
  callbacks.init_connection = &WebHost::InitConnection;
  callbacks.end_request = &WebHost::EndRequest;
  callbacks.http_error = &WebHost::HttpError;
  callbacks.connection_close = &WebHost::ConnectionClose;
  mg_init_data init{};
  init.callbacks = &callbacks;
  init.user_data = this;
  init.configuration_options = config.data();
  char text[256] = "";
  unsigned code = 0;
  mg_error_data failure{&code, text, sizeof(text)};
  mg_init_library(0);
  ctx_ = mg_start2(&init, &failure);
  if (ctx_ == nullptr) {
    *error = std::string("cannot start the web server: ") + (text[0] ? text : "unknown error");
    mg_exit_library();
    return false;
  }
  mg_server_port ports[4] = {};
  if (mg_get_server_ports(ctx_, 4, ports) > 0) port_ = ports[0].port;
  return true;
}

void WebHost::Stop() {
  if (ctx_ == nullptr) return;
  {
    std::unique_lock lock(drain_lock_);
    draining_ = true;
    drained_.wait(lock, [this] { return active_ == 0; });
  }
  mg_stop(ctx_);
  ctx_ = nullptr;
  mg_exit_library();
}

bool WebHost::EnterRequest() {
  std::scoped_lock lock(drain_lock_);
  if (draining_) return false;
  ++active_;
  return true;
}

void WebHost::LeaveRequest() {
  std::scoped_lock lock(drain_lock_);
  if (--active_ == 0 && draining_) drained_.notify_all();
}

int WebHost::BeginRequest(mg_connection* conn) {
  auto* host = static_cast<WebHost*>(mg_get_user_data(mg_get_context(conn)));
  auto* context = static_cast<RequestContext*>(mg_get_thread_pointer(conn));
  const mg_request_info* info = mg_get_request_info(conn);
  context->error_sent = false;
  host->watch_.Start(&context->slot, info->remote_addr, info->remote_port, info->server_port);
  if (!host->EnterRequest()) return RequestBridge::Refuse(conn, context, 503, "");
  int status = 0;  // 0: civetweb serves the static file
  GateVerdict verdict = CheckRequest(info);
  // An absolute-form target names the server itself, in place of the Host header.
  const char* host_name = mg_get_header(conn, "Host");
  TargetVerdict target;
  if (verdict.status == 0 && info->request_uri[0] != '/') {
    target = JudgeTarget(info);
    verdict.status = target.status;
    host_name = target.authority.c_str();
  }
  if (verdict.status != 0) {
    status = RequestBridge::Refuse(conn, context, verdict.status, verdict.headers.c_str());
  } else if (IsExtensionPath(info->local_uri)) {
    const bool https = host->trusted_proxies_.OverHttps(
        info->remote_addr, mg_get_header(conn, "X-Forwarded-Proto"), info->is_ssl != 0);
    status = host->cross_site_.Refuses(info, host_name)
                 ? RequestBridge::Refuse(conn, context, 403, "")
                 : host->bridge_.Serve(conn, context, https);
  } else if (std::strcmp(info->request_method, "GET") != 0 &&
             std::strcmp(info->request_method, "HEAD") != 0) {
    // civetweb would answer PUT, DELETE and WebDAV itself; the site is read-only.
    status = RequestBridge::Refuse(conn, context, 405, "Allow: GET, HEAD\r\n");
  } else if (GateVerdict file = host->site_.Check(info, &context->range); file.status != 0) {
    status = RequestBridge::Refuse(conn, context, file.status, file.headers.c_str());
  }
  host->LeaveRequest();
  return status;
}

void* WebHost::InitThread(const mg_context* ctx, int thread_type) {
  // Only worker threads (type 1) carry requests.
  if (thread_type != 1) return nullptr;
  auto* host = static_cast<WebHost*>(mg_get_user_data(ctx));
  std::scoped_lock lock(host->contexts_lock_);
  host->contexts_.push_back(
      std::make_unique<RequestContext>(&host->timer_, &host->watch_, &host->wire_buffers_));
  host->watch_.Add(&host->contexts_.back()->slot);
  return host->contexts_.back().get();
}

int WebHost::InitConnection(const mg_connection* conn, void** conn_data) {
  if (auto* context = static_cast<RequestContext*>(mg_get_thread_pointer(conn))) {
    context->head_began = std::chrono::steady_clock::now();
    context->kept = false;
    context->error_sent = false;
  }
  return 0;
}

void WebHost::EndRequest(const mg_connection* conn, int status) {
  // civetweb now waits for the next head on the connection, to the keep-alive timeout.
  if (auto* context = static_cast<RequestContext*>(mg_get_thread_pointer(conn))) {
    context->head_began = std::chrono::steady_clock::now();
    context->kept = true;
  }
}

int WebHost::HttpError(mg_connection* conn, int status, const char* message) {
  auto* host = static_cast<WebHost*>(mg_get_user_data(mg_get_context(conn)));
  auto* context = static_cast<RequestContext*>(mg_get_thread_pointer(conn));
  if (context == nullptr) return 1;
  context->error_sent = true;
  // civetweb answers 400 to a head that never arrived whole: cut by its deadline, cut short
  // by the client, or not a head at all. Only the first is the client's slowness, and that
  // gets 408, as a late body does.
  const mg_request_info* info = mg_get_request_info(conn);
  if (status != 400 || info->request_method != nullptr) return 1;
  auto deadline =
      std::chrono::milliseconds(context->kept ? kKeepAliveMs : host->options_.request_timeout_ms);
  if (std::chrono::steady_clock::now() - context->head_began < deadline) return 1;
  RequestBridge::Refuse(conn, context, 408, "");
  return 0;
}

void WebHost::ConnectionClose(const mg_connection* conn) {
  auto* context = static_cast<RequestContext*>(mg_get_thread_pointer(conn));
  if (context == nullptr || std::exchange(context->error_sent, false)) return;
  const mg_request_info* info = mg_get_request_info(conn);
  if (info->request_method == nullptr || info->request_uri == nullptr ||
      info->local_uri != nullptr) {
    return;
  }
  // civetweb parsed this request, found no path of its own in the target ("*", or an
  // absolute form naming another port) and closes the connection without an answer and
  // without calling anything else. The socket is still open here; answering on it is what
  // civetweb does itself for the requests it refuses.
  auto* writable = const_cast<mg_connection*>(conn);
  if (std::strcmp(info->request_uri, "*") != 0) {
    TargetVerdict target = JudgeTarget(info);
    RequestBridge::Refuse(writable, context, target.status != 0 ? target.status : 400, "");
  } else if (std::strcmp(info->request_method, "OPTIONS") == 0) {
    RequestBridge::Answer(writable, context, "200 OK", kServerOptions);
  } else {
    RequestBridge::Refuse(writable, context, 400, "");
  }
}

int WebHost::LogMessage(const mg_connection* conn, const char* message) {
  std::fprintf(stderr, "sdxhost: %s\n", message);
  return 1;
}

}  // namespace sdx::host
