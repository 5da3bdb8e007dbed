#pragma once
// The browser layer's Runtime owns it: cef_initialize starts one per
// process, listening on TID_IO. The client sets it up through the layer's
// calls: cef_add_intercepted_host and cef_add_local_host name the hosts its
// handlers answer, cef_add_trusted_ca_file adds the `[Network]` CaBundle for
// the upstream checks. This file's .cpp holds the start, the settings and
// the hosts' certificates; proxy_accept.cpp the listener, the screening and
// the workers; proxy_upstream.cpp requests to real servers and tunnels;
// proxy_answer.cpp the answers of the client's handlers; proxy_internal.h
// what they share.
//
// The loopback proxy through which the web context makes every request.
// WebKit takes no handler of its own for https, and a custom scheme would
// change the pages' origin; so requests to the intercepted hosts (the front
// end) are decrypted here, with a certificate made on first use that only our
// web context trusts, and go through the client's request handler and its
// resource manager on TID_IO. What no handler answers is fetched from the
// real server with full certificate checks. Other hosts pass through a
// CONNECT tunnel untouched, so WebKit checks their certificates itself.
//
// Listens on 127.0.0.1 on a port the system picks, and takes only
// connections that carry the credentials made for this run. Every local
// account can reach the port, so nothing a stranger does may cost more than
// a bounded share: TID_IO accepts and reads the first request head of each
// connection without blocking, within a short deadline and under a cap on
// such connections (the oldest gives way to a new one); only a head with
// the credentials takes the connection to a bounded pool of worker threads,
// which do the blocking socket and TLS work. Between requests a kept-alive
// connection waits on TID_IO again, so idle connections hold no worker.
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef/proxy/http_message.h"
#include "cef/proxy/proxy_certificate.h"
#include "cef/proxy/proxy_stream.h"
#include "cef/proxy/upstream_failures.h"
#include "cef/proxy/upstream_fetch.h"
#include "cef/request/request_owner.h"
#include "cef/task_thread.h"

namespace cef_internal {

class FrontEndProxy {
 public:
  // How long each wait may last and how much may be open at once.
  struct Limits {
    // From a connection's acceptance to a head with the credentials.
    std::chrono::milliseconds loginTimeout{5000};
    // One request head, from when its connection becomes readable.
    std::chrono::milliseconds headTimeout{12000};
    // A kept-alive connection between requests, and a write the client
    // takes nothing of.
    std::chrono::milliseconds idleTimeout{60000};
    // A CONNECT tunnel with no byte either way.
    std::chrono::milliseconds tunnelIdleTimeout{300000};
    // A tunnel's upstream: name resolution and connect.
    std::chrono::milliseconds connectTimeout{20000};
    // How long the listener rests when the process is out of file handles.
    std::chrono::milliseconds acceptPause{250};
    size_t maxConnections = 256;
    size_t maxUnauthenticated = 64;
    size_t maxWorkers = 64;
  };

  // Null when no socket could be made. `io` must outlive the proxy; it is
  // TID_IO in the layer.
  static std::unique_ptr<FrontEndProxy> Start(TaskThread& io);
  // Ends every wait, closes the listener and every connection, and waits for
  // the workers (name lookups still running are left behind).
  ~FrontEndProxy();
  FrontEndProxy(const FrontEndProxy&) = delete;
  FrontEndProxy& operator=(const FrontEndProxy&) = delete;

  int Port() const { return port_; }
  // "http://<user>:<password>@127.0.0.1:<port>", for the context's proxy settings.
  std::string ProxyUri() const;
  // TID_UI: the context whose trust the certificates go into.
  void SetContext(WebKitWebContext* context) { context_ = context; }
  // TID_UI: requests to `host` go through the handlers from now on. Its
  // certificate is made and given to WebKit at its first connection.
  bool Intercept(const std::string& host);
  bool IsIntercepted(const std::string& host) const;
  // TID_UI: a page of `url` is about to load. When its host is intercepted
  // and its certificate not yet allowed, that starts now on a thread of the
  // proxy's, while the web process starts and asks for the page, so that
  // the page's first connection finds it done.
  void Expect(const std::string& url);
  void AddCaFile(const std::string& file);
  // Upstream connections to host:port go to address:toPort instead (tests
  // serve a made-up front-end host from the loopback server).
  void MapUpstream(const std::string& host, int port, const std::string& address, int toPort);
  // Any thread: why servers the proxy could not reach failed, for the
  // browser side to name the cause of a load that failed behind the proxy.
  UpstreamFailures& Failures() { return failures_; }
  // Any thread; applies to waits that start afterwards (tests shorten them).
  void SetLimits(const Limits& limits);
  Limits CurrentLimits() const;

 private:
  struct Connection;
  using ConnectionPtr = std::shared_ptr<Connection>;
  struct Waiting {
    ConnectionPtr connection;
    GSource* watch = nullptr;
    ProxyStream::Clock::time_point deadline;
  };
  enum class Step { Next, Close };

  explicit FrontEndProxy(TaskThread& io) : io_(io) {}
  void RequireIoThread() const;

  // TID_IO: the listener and the connections that wait for their next head.
  static gboolean OnAcceptable(gint fd, GIOCondition condition, gpointer self);
  void Accept();
  void PauseAccepting(std::chrono::milliseconds pause);
  void Listen();
  void Watch(ConnectionPtr connection, ProxyStream::Clock::time_point deadline);
  static gboolean OnWatchReady(gint fd, GIOCondition condition, gpointer data);
  void Ready(uint64_t serial);
  // Reads what a connection without credentials sent; true while it waits on.
  bool Screen(uint64_t serial);
  void EvictOldestStranger();
  void Forget(uint64_t serial);
  void StopOnIo();

  // Any thread: hands the connection to a worker, or back to TID_IO until
  // its next request.
  void Queue(ConnectionPtr connection);
  void Park(ConnectionPtr connection);
  void WorkerLoop();

  // Worker.
  void Serve(ConnectionPtr connection);
  Step ProxyRequest(Connection& connection, const std::string& text);
  Step OriginRequest(Connection& connection, const std::string& text);
  bool Authorized(const HttpRequestHead& head) const;
  void Tunnel(ProxyStream& client, const std::string& host, const std::string& port);
  // One request on a connection; false when the connection must close.
  bool Exchange(ProxyStream& stream, const HttpRequestHead& head, const std::string& url, bool intercepted);
  bool Answer(ProxyStream& stream, class ResourceJob& job, const HttpRequestHead& head, bool keepAlive);
  bool Fetch(ProxyStream& stream, const RequestOwner& owner, UpstreamRequest request, bool headRequest, bool keepAlive);
  bool AskCertificate(const RequestOwner& owner, const std::string& url, unsigned flags);
  UpstreamOptions Options() const;

  TaskThread& io_;
  int listener_ = -1;
  int port_ = 0;
  // Readable once the proxy stops: every wait of a worker watches it.
  int wakeFd_ = -1;
  std::string user_;
  std::string password_;
  std::string expectedAuthorization_;
  // An intercepted host's certificate, made by the host's first decrypted
  // connection with OpenSSL's form of it, and whether WebKit trusts it.
  struct Intercepted {
    std::string der;
    SslCertHandle tls;
    std::shared_future<bool> allowed;  // invalid until the first connection
  };

  // The allowance of `host` (lower case) in `allowed`; a promise for it when
  // the caller is the first and must do the work (Allow), else null. Nothing
  // in `allowed` for a host that is not intercepted.
  std::shared_ptr<std::promise<bool>> ClaimAllowance(const std::string& host, std::shared_future<bool>& allowed);
  // Whether WebKit's network process trusts `host`'s certificate, made and
  // allowed first when it is not; false when that failed, or did not end by
  // `deadline` or the proxy's stop. A worker, blocking.
  bool AllowedByWebKit(const std::string& host, ProxyStream::Clock::time_point deadline);
  // Makes `host`'s certificate and has the UI thread allow it for WebKit;
  // `done` tells when the network process has taken the allowance.
  void Allow(const std::string& host, std::shared_ptr<std::promise<bool>> done);

  // The decrypted connections' TLS context, with the key in OpenSSL's form
  // (tlsKey_), made by the first one; null when they could not be made (the
  // next one tries again).
  SSL_CTX* TlsContext();
  // OpenSSL's form of `host`'s certificate; null when the host is not
  // intercepted or its certificate could not be read.
  X509* TlsCertificate(const std::string& host);

  // key_, made by its first use. Call with keyMutex_ held.
  gnutls_x509_privkey_t KeyLocked();

  // Held by every use of key_ (GnuTLS's key object is not safe to use from
  // two threads at once) and while the TLS context is made.
  std::mutex keyMutex_;
  KeyHandle key_;
  SSL_CTX* tls_ = nullptr;
  SslKeyHandle tlsKey_;
  WebKitWebContext* context_ = nullptr;

  // TID_IO.
  GSource* source_ = nullptr;
  GSource* pause_ = nullptr;
  std::map<uint64_t, Waiting> waiting_;  // by acceptance order: the oldest first
  size_t strangers_ = 0;                 // of them, those without credentials yet
  uint64_t nextSerial_ = 1;

  UpstreamFailures failures_;
  std::atomic<size_t> open_{0};  // client connections, wherever they are
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  Limits limits_;
  std::map<std::string, Intercepted> certificates_;  // by intercepted host
  std::vector<std::string> caFiles_;
  std::map<std::string, std::string> accepted_;  // CertificateScope -> accepted upstream certificate
  std::vector<std::string> connectTo_;
  std::deque<ConnectionPtr> queue_;  // admitted connections that wait for a worker
  std::vector<std::thread> workers_;
  std::vector<std::thread> helpers_;  // Expect's allowances
  size_t idleWorkers_ = 0;
  std::condition_variable work_;
};

}  // namespace cef_internal
