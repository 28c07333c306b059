// The HTTP server of sdxhost: civetweb configured for the site, with every request to
// "/SdxRemote.dll" (any letter case) handed to the request bridge on civetweb's worker thread,
// and an answer of its own for what civetweb would close without one ("OPTIONS *", a target
// naming another server, a head cut by the deadline).
// main() owns one; Stop() lets running requests finish before civetweb is stopped.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/body_watch.h"
#include "host/cross_site.h"
#include "host/flush_timer.h"
#include "host/host_options.h"
#include "host/request_bridge.h"
#include "host/site_files.h"
#include "host/trusted_proxies.h"

struct mg_connection;
struct mg_context;

namespace sdx::host {

class WebHost {
 public:
  // `proc` null: serve the web root only.
  WebHost(const HostOptions& options, HttpExtensionProcFn proc);
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;
  ~WebHost();

  // Starts listening; false with a one-line `error` when civetweb cannot start.
  bool Start(std::string* error);
  // The port actually listened on (useful with port 0).
  int port() const { return port_; }
  // Answers new requests with 503, waits for running extension requests, stops civetweb.
  void Stop();

 private:
  static int BeginRequest(mg_connection* conn);
  static void* InitThread(const mg_context* ctx, int thread_type);
  static int LogMessage(const mg_connection* conn, const char* message);
  static int InitConnection(const mg_connection* conn, void** conn_data);
  static void EndRequest(const mg_connection* conn, int status);
  // Turns civetweb's 400 for a head cut by the deadline into 408.
  static int HttpError(mg_connection* conn, int status, const char* message);
  // Answers a request civetweb parsed but could not route: "OPTIONS *" and absolute-form
  // targets on another port.
  static void ConnectionClose(const mg_connection* conn);

  // Returns false when the host is draining; else counts one more running request.
  bool EnterRequest();
  void LeaveRequest();

  const HostOptions options_;
  RequestBridge bridge_;
  const SiteFiles site_;
  const CrossSiteGuard cross_site_;
  const TrustedProxies trusted_proxies_;
  // Before contexts_: their writers give their buffers back as they go away.
  WireBufferPool wire_buffers_{ResponseWriter::kBufferRoom};
  std::mutex contexts_lock_;                               // guards contexts_
  std::vector<std::unique_ptr<RequestContext>> contexts_;  // one per worker thread
  FlushTimer timer_;       // after contexts_: stops before the writers it flushes go away
  BodyWatch watch_;        // after contexts_: stops before the slots it watches go away
  std::mutex drain_lock_;  // guards active_ and draining_
  std::condition_variable drained_;
  int active_ = 0;
  bool draining_ = false;
  mg_context* ctx_ = nullptr;
  int port_ = 0;
};

}  // namespace sdx::host
