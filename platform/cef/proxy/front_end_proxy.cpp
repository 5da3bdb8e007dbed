#include "cef/proxy/front_end_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <utility>

#include "cef/proxy/proxy_internal.h"
#include "cef/task_thread.h"
#include "cef/tls_backend.h"
#include "cef/uri_host.h"

namespace cef_internal {

using namespace proxy_detail;

namespace {

// From the kernel's generator (the credentials are made before any
// cryptographic library is needed).
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (getrandom(raw.data(), bytes, 0) != static_cast<ssize_t>(bytes)) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace

std::unique_ptr<FrontEndProxy> FrontEndProxy::Start(TaskThread& io) {
  std::unique_ptr<FrontEndProxy> proxy(new FrontEndProxy(io));
  proxy->user_ = RandomHex(8);
  proxy->password_ = RandomHex(16);
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>((proxy->user_ + ":" + proxy->password_).data()),
                                   proxy->user_.size() + 1 + proxy->password_.size());
  proxy->expectedAuthorization_ = std::string("Basic ") + encoded;
  g_free(encoded);
  proxy->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (proxy->user_.empty() || proxy->password_.empty() || proxy->wakeFd_ < 0) return nullptr;

  proxy->listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (proxy->listener_ < 0 || bind(proxy->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      // A burst of strangers must not fill the queue that our browser's own
      // connections wait in (a dropped SYN costs it a second).
      listen(proxy->listener_, SOMAXCONN) != 0 ||
      getsockname(proxy->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return nullptr;
  }
  proxy->port_ = ntohs(address.sin_port);
  FrontEndProxy* self = proxy.get();
  io.Post([self] { self->Listen(); });
  return proxy;
}

FrontEndProxy::~FrontEndProxy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
  }
  work_.notify_all();
  // The workers first: a connection a worker parks on its way out reaches
  // TID_IO before the clean-up there, which then closes it too.
  for (std::thread& worker : workers_) worker.join();
  for (std::thread& helper : helpers_) helper.join();
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  if (io_.IsCurrent()) {
    StopOnIo();
  } else {
    std::promise<void> done;
    io_.Post([this, &done] {
      StopOnIo();
      done.set_value();
    });
    done.get_future().wait();
  }
  if (listener_ >= 0) close(listener_);
  if (tls_) SSL_CTX_free(tls_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

void FrontEndProxy::StopOnIo() {
  RequireIoThread();
  for (GSource** source : {&source_, &pause_}) {
    if (!*source) continue;
    g_source_destroy(*source);
    g_source_unref(*source);
    *source = nullptr;
  }
  while (!waiting_.empty()) Forget(waiting_.begin()->first);
}

void FrontEndProxy::RequireIoThread() const {
  if (!io_.IsCurrent()) {
    g_critical("FrontEndProxy: called off its IO thread");
    std::abort();
  }
}

std::string FrontEndProxy::ProxyUri() const {
  return "http://" + user_ + ":" + password_ + "@127.0.0.1:" + std::to_string(port_);
}

bool FrontEndProxy::Intercept(const std::string& host) {
  if (host.empty() || !context_) return false;
  // Only noted: its certificate is made and allowed by its first decrypted
  // connection (AllowedByWebKit), so a start that never reaches the host
  // loads neither GnuTLS nor GIO's TLS module, here or in the network process.
  std::lock_guard lock(mutex_);
  certificates_.try_emplace(LowerHost(host));
  return true;
}

void FrontEndProxy::Expect(const std::string& url) {
  if (url.rfind("https://", 0) != 0) return;
  const std::string host = LowerHost(HostOfUri(url));
  std::shared_future<bool> allowed;
  std::shared_ptr<std::promise<bool>> first = ClaimAllowance(host, allowed);
  if (!first) return;
  std::lock_guard lock(mutex_);
  if (stopping_) {
    first->set_value(false);
    return;
  }
  helpers_.emplace_back([this, host, first] { Allow(host, first); });
}

std::shared_ptr<std::promise<bool>> FrontEndProxy::ClaimAllowance(const std::string& host,
                                                                  std::shared_future<bool>& allowed) {
  std::lock_guard lock(mutex_);
  auto found = certificates_.find(host);
  if (found == certificates_.end()) return nullptr;
  // The first to come does the work; those that come meanwhile (a page
  // opens several connections at once) wait for the same outcome.
  std::shared_ptr<std::promise<bool>> first;
  if (!found->second.allowed.valid()) {
    first = std::make_shared<std::promise<bool>>();
    found->second.allowed = first->get_future().share();
  }
  allowed = found->second.allowed;
  return first;
}

bool FrontEndProxy::AllowedByWebKit(const std::string& host, Clock::time_point deadline) {
  const std::string lower = LowerHost(host);
  std::shared_future<bool> allowed;
  if (std::shared_ptr<std::promise<bool>> first = ClaimAllowance(lower, allowed)) Allow(lower, first);
  if (!allowed.valid()) return false;
  while (allowed.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (stopping_ || Clock::now() >= deadline) return false;
  }
  try {
    return allowed.get();
  } catch (const std::future_error&) {
    // The UI thread's part was dropped unrun (the layer is stopping).
    return false;
  }
}

void FrontEndProxy::Allow(const std::string& host, std::shared_ptr<std::promise<bool>> done) {
  std::optional<HostCertificate> cert;
  {
    std::lock_guard lock(keyMutex_);
    cert = MakeHostCertificate(KeyLocked(), host);
  }
  TlsBackendLoadedOnce();
  GTlsCertificate* trusted = cert ? g_tls_certificate_new_from_pem(cert->pem.c_str(), -1, nullptr) : nullptr;
  {
    std::lock_guard lock(mutex_);
    Intercepted& entry = certificates_[host];
    if (!trusted) {
      // The next connection tries again.
      entry.allowed = {};
      done->set_value(false);
      return;
    }
    entry.der = std::move(cert->der);
  }
  RunOnUi([context = WEBKIT_WEB_CONTEXT(g_object_ref(context_)), trusted, host, done] {
    webkit_web_context_allow_tls_certificate_for_host(context, trusted, host.c_str());
    // The allowance reaches the network process as a message from here,
    // while the handshake it is for comes from the proxy's socket once the
    // CONNECT is answered: that answer waits for the reply to a message sent
    // after the allowance, which the network process handles after it (one
    // connection's messages are handled in order).
    WebKitCookieManager* cookies =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
    using Done = std::shared_ptr<std::promise<bool>>;
    webkit_cookie_manager_get_accept_policy(
        cookies, nullptr,
        +[](GObject* manager, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> held(static_cast<Done*>(data));
          webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
          (*held)->set_value(true);
        },
        new Done(done));
    g_object_unref(trusted);
    g_object_unref(context);
  });
}

gnutls_x509_privkey_t FrontEndProxy::KeyLocked() {
  // A key that could not be made is tried again by the next use.
  if (!key_) key_ = MakeProxyKey();
  return key_.get();
}

SSL_CTX* FrontEndProxy::TlsContext() {
  std::lock_guard lock(keyMutex_);
  if (tls_) return tls_;
  // Set once, before tls_: a caller that got the context reads the key
  // without the lock.
  if (!tlsKey_) {
    gnutls_x509_privkey_t key = KeyLocked();
    if (!key) return nullptr;
    tlsKey_ = ToOpenSslKey(key);
    if (!tlsKey_) return nullptr;
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context) return nullptr;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
  // Session tickets would be encrypted with a per-context key anyway; keep
  // resumption within this run.
  static const unsigned char kSessionId[] = "ridor-front-end-proxy";
  SSL_CTX_set_session_id_context(context, kSessionId, sizeof kSessionId - 1);
  tls_ = context;
  return tls_;
}

X509* FrontEndProxy::TlsCertificate(const std::string& host) {
  std::lock_guard lock(mutex_);
  auto found = certificates_.find(LowerHost(host));
  if (found == certificates_.end() || found->second.der.empty()) return nullptr;
  // Entries are never removed: the pointer stays good for the proxy's life.
  if (!found->second.tls) found->second.tls = ToOpenSslCertificate(found->second.der);
  return found->second.tls.get();
}

bool FrontEndProxy::IsIntercepted(const std::string& host) const {
  std::lock_guard lock(mutex_);
  return certificates_.count(LowerHost(host)) > 0;
}

void FrontEndProxy::AddCaFile(const std::string& file) {
  std::lock_guard lock(mutex_);
  caFiles_.push_back(file);
}

void FrontEndProxy::MapUpstream(const std::string& host, int port, const std::string& address, int toPort) {
  const std::string from = LowerHost(host) + ":" + std::to_string(port) + ":";
  std::lock_guard lock(mutex_);
  std::erase_if(connectTo_, [&](const std::string& entry) { return entry.rfind(from, 0) == 0; });
  connectTo_.push_back(from + address + ":" + std::to_string(toPort));
}

void FrontEndProxy::SetLimits(const Limits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
}

FrontEndProxy::Limits FrontEndProxy::CurrentLimits() const {
  std::lock_guard lock(mutex_);
  return limits_;
}

UpstreamOptions FrontEndProxy::Options() const {
  std::lock_guard lock(mutex_);
  return UpstreamOptions{caFiles_, accepted_, connectTo_, &stopping_};
}

}  // namespace cef_internal
