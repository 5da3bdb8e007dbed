#include "cef/browser/added_ca_check.h"

#include <gio/gio.h>

#include <memory>

#include "cef/cef_task.h"
#include "cef/runtime.h"
#include "cef/task_thread.h"
#include "cef/tls_backend.h"

namespace cef_internal {

namespace {

constexpr guint kTimeoutSeconds = 15;

// TID_FILE, blocking. The certificate (with the chain it came with) that
// host:port presents, or null. Every certificate is accepted during the
// handshake: it is only looked at, and the connection closes unused.
GTlsCertificate* FetchPeerCertificate(const std::string& host, int port) {
  CEF_REQUIRE_FILE_THREAD();
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kTimeoutSeconds);
  // WebKit reaches such hosts through the layer's tunnel, which goes straight to them.
  g_socket_client_set_enable_proxy(client, FALSE);
  GSocketConnection* tcp =
      g_socket_client_connect_to_host(client, host.c_str(), static_cast<guint16>(port), nullptr, nullptr);
  g_object_unref(client);
  if (!tcp) return nullptr;
  TlsBackendLoadedOnce();
  GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port));
  GIOStream* tls = g_tls_client_connection_new(G_IO_STREAM(tcp), identity, nullptr);
  g_object_unref(identity);
  GTlsCertificate* certificate = nullptr;
  if (tls) {
    g_signal_connect(tls, "accept-certificate",
                     G_CALLBACK(+[](GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags) { return TRUE; }),
                     nullptr);
    if (g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
      certificate = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(tls));
      if (certificate) g_object_ref(certificate);
    }
    g_io_stream_close(tls, nullptr, nullptr);
    g_object_unref(tls);
  }
  g_object_unref(tcp);
  return certificate;
}

bool AllowOnUi(GTlsCertificate* certificate, const std::string& host) {
  CEF_REQUIRE_UI_THREAD();
  Runtime* runtime = Runtime::Get();
  if (!runtime || !certificate) return false;
  // Not issued under an added CA: the same failure as before, never a pass.
  if (runtime->VerifyWithAddedCa(certificate, host, G_TLS_CERTIFICATE_UNKNOWN_CA) != 0) return false;
  webkit_web_context_allow_tls_certificate_for_host(runtime->Context(), certificate, host.c_str());
  return true;
}

}  // namespace

void AllowIfAddedCaVouches(const std::string& url, std::function<void(bool allowed)> done) {
  CEF_REQUIRE_UI_THREAD();
  Runtime* runtime = Runtime::Get();
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  const bool https = parsed && g_ascii_strcasecmp(g_uri_get_scheme(parsed), "https") == 0 && g_uri_get_host(parsed);
  const std::string host = https ? g_uri_get_host(parsed) : "";
  const int port = https && g_uri_get_port(parsed) > 0 ? g_uri_get_port(parsed) : 443;
  if (parsed) g_uri_unref(parsed);
  if (!https || !runtime || !runtime->HasAddedCa()) {
    done(false);
    return;
  }
  runtime->File().Post([host, port, done = std::move(done)]() mutable {
    std::shared_ptr<GTlsCertificate> certificate(FetchPeerCertificate(host, port), [](GTlsCertificate* held) {
      if (held) g_object_unref(held);
    });
    RunOnUi([certificate, host, done = std::move(done)] { done(AllowOnUi(certificate.get(), host)); });
  });
}

}  // namespace cef_internal
