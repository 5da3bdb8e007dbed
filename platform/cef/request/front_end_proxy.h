#pragma once
// The loopback proxy through which the web context makes every request.
// WebKit takes no handler of its own for https, and a custom scheme would
// change the pages' origin; so requests to the intercepted hosts (the front
// end) are decrypted here, with a certificate made at start-up that only our
// web context trusts, and go through the client's request handler and its
// resource manager on TID_IO. What no handler answers is fetched from the
// real server with full certificate checks. Other hosts pass through a
// CONNECT tunnel untouched, so WebKit checks their certificates itself.
//
// Listens on 127.0.0.1 on a port the system picks, and takes only
// connections that carry the credentials made for this run. Accepts on
// TID_IO; each connection then has a thread of its own for its blocking
// socket and TLS work.
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cef/request/http_message.h"
#include "cef/request/proxy_certificate.h"
#include "cef/request/proxy_stream.h"
#include "cef/request/request_owner.h"
#include "cef/task_thread.h"
#include "cef/request/upstream_fetch.h"

namespace cef_internal {

class FrontEndProxy {
 public:
  // Null when no socket, key or TLS context could be made.
  static std::unique_ptr<FrontEndProxy> Start(TaskThread& io);
  // Closes the listener and every connection, and waits for their threads.
  ~FrontEndProxy();
  FrontEndProxy(const FrontEndProxy&) = delete;
  FrontEndProxy& operator=(const FrontEndProxy&) = delete;

  int Port() const { return port_; }
  // "http://<user>:<password>@127.0.0.1:<port>", for the context's proxy settings.
  std::string ProxyUri() const;
  // TID_UI: the context whose trust the certificates go into.
  void SetContext(WebKitWebContext* context) { context_ = context; }
  // TID_UI: requests to `host` go through the handlers from now on.
  bool Intercept(const std::string& host);
  bool IsIntercepted(const std::string& host) const;
  void AddCaFile(const std::string& file);
  // Upstream connections to host:port go to address:toPort instead (tests
  // serve a made-up front-end host from the loopback server).
  void MapUpstream(const std::string& host, int port, const std::string& address, int toPort);

 private:
  FrontEndProxy() = default;
  static gboolean OnAcceptable(gint fd, GIOCondition, gpointer self);
  void Accept();
  void Serve(int fd);
  bool Authorized(const HttpRequestHead& head) const;
  void Tunnel(ProxyStream& client, const std::string& host, const std::string& port);
  // One request on a connection; false when the connection must close.
  bool Exchange(ProxyStream& stream, const HttpRequestHead& head, const std::string& url, bool intercepted);
  bool Answer(ProxyStream& stream, class ResourceJob& job, const HttpRequestHead& head, bool keepAlive);
  bool Fetch(ProxyStream& stream, const RequestOwner& owner, UpstreamRequest request, bool headRequest,
             bool keepAlive);
  bool AskCertificate(const RequestOwner& owner, const std::string& url, unsigned flags);
  UpstreamOptions Options() const;
  bool Track(int fd);
  void Untrack(int fd);

  int listener_ = -1;
  int port_ = 0;
  GSource* source_ = nullptr;
  std::string user_;
  std::string password_;
  std::string expectedAuthorization_;
  KeyHandle key_;
  SSL_CTX* tls_ = nullptr;
  WebKitWebContext* context_ = nullptr;

  mutable std::mutex mutex_;
  std::map<std::string, CertHandle> certificates_;  // intercepted host -> its certificate
  std::vector<std::string> caFiles_;
  std::map<std::string, std::string> accepted_;  // host -> accepted upstream certificate
  std::vector<std::string> connectTo_;
  std::set<int> sockets_;  // open connection sockets, shut down on stop
  int threads_ = 0;
  std::condition_variable threadsDone_;
  std::atomic<bool> stopping_{false};
};

}  // namespace cef_internal
