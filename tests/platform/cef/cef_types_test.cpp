// Conversions of the browser layer that need no browser.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "cef/browser/cef_menu_model.h"
#include "cef/cef_string.h"
#include "cef/browser/key_event_glue.h"
#include "cef/request/net_error.h"
#include "cef/uri_host.h"

namespace {

TEST(CefStringTest, Utf8AndWideRoundTrip) {
  const CefString text(std::string("\xE6\x89\x93\xE5\x8D\xB0 A4"));  // "打印 A4"
  EXPECT_EQ(text.ToWString(), L"\u6253\u5370 A4");
  EXPECT_EQ(CefString(text.ToWString()).ToString(), "\xE6\x89\x93\xE5\x8D\xB0 A4");
  EXPECT_TRUE(CefString(std::string("\xFF\xFE")).empty());  // not UTF-8
}

TEST(CefOriginOfUrlTest, SchemeHostAndOnlyAPortThatIsNotTheDefault) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://bank.example/login", "https://bank.example"},
      {"https://bank.example:443/", "https://bank.example"},
      {"http://bank.example/", "http://bank.example"},
      {"http://bank.example:80/a?b", "http://bank.example"},
      {"https://bank.example:8443/", "https://bank.example:8443"},
      {"http://bank.example:443/", "http://bank.example:443"},
      {"https://bank.example:80/", "https://bank.example:80"},
      {"http://127.0.0.1:39011/page", "http://127.0.0.1:39011"},
      {"HTTPS://Bank.EXAMPLE/", "https://bank.example"},
      {"https://user:pw@bank.example/", "https://bank.example"},
      {"about:blank", "null"},
      {"data:text/html,<p>x</p>", "null"},
      {"file:///opt/ridor/error.html", "null"},
      {"not a url", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CefOriginOfUrl(c.url), c.origin) << c.url;
}

TEST(NetErrorTest, LoadErrorsMapToFrameworkCodes) {
  const struct {
    GQuark domain;
    int code;
    cef_errorcode_t expected;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, ERR_CONNECTION_REFUSED},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, ERR_CONNECTION_TIMED_OUT},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, ERR_NAME_NOT_RESOLVED},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, ERR_NAME_NOT_RESOLVED},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, ERR_SSL_PROTOCOL_ERROR},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, ERR_ABORTED},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, ERR_UNKNOWN_URL_SCHEME},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, ERR_FILE_NOT_FOUND},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, ERR_ABORTED},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, ERR_UNSAFE_PORT},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, ERR_INVALID_URL},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, ERR_ABORTED},
      {G_IO_ERROR, G_IO_ERROR_FAILED, ERR_FAILED},
  };
  for (const auto& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "x");
    EXPECT_EQ(cef_internal::NetErrorFromGError(error), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(error);
  }
  EXPECT_EQ(cef_internal::NetErrorFromGError(nullptr), ERR_FAILED);
}

TEST(NetErrorTest, CertificateFlagsMapToOneCode) {
  const struct {
    unsigned flags;
    cef_errorcode_t expected;
  } cases[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, ERR_CERT_AUTHORITY_INVALID},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, ERR_CERT_COMMON_NAME_INVALID},
      {G_TLS_CERTIFICATE_EXPIRED, ERR_CERT_DATE_INVALID},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, ERR_CERT_DATE_INVALID},
      {G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_EXPIRED, ERR_CERT_REVOKED},
      {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY, ERR_CERT_AUTHORITY_INVALID},
      {G_TLS_CERTIFICATE_INSECURE, ERR_CERT_WEAK_SIGNATURE_ALGORITHM},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, ERR_CERT_INVALID},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cef_internal::CertErrorFromFlags(static_cast<GTlsCertificateFlags>(c.flags)), c.expected) << c.flags;
  }
}

TEST(KeyEventTest, GdkKeysBecomeVirtualKeyCodes) {
  const struct {
    guint keyval;
    int vk;
  } cases[] = {{GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Return, 0x0D}, {GDK_KEY_a, 'A'},     {GDK_KEY_Z, 'Z'},
               {GDK_KEY_5, '5'},          {GDK_KEY_F5, 0x74},     {GDK_KEY_Left, 0x25}, {GDK_KEY_Delete, 0x2E},
               {GDK_KEY_KP_3, 0x63},      {GDK_KEY_dead_acute, 0}};
  for (const auto& c : cases) EXPECT_EQ(cef_internal::WindowsKeyCode(c.keyval), c.vk) << c.keyval;
}

TEST(CefMenuModelTest, HandlerClearsAndExtends) {
  CefRefPtr<CefMenuModel> model(new CefMenuModel());
  model->AddItem(MENU_ID_BACK, "Back");
  model->AddSeparator();
  while (model->GetCount() > 0) model->RemoveAt(0);
  model->AddItem(26501, "&Fresh");
  model->AddCheckItem(26500, "&DevTools");
  EXPECT_TRUE(model->SetChecked(26500, true));
  EXPECT_FALSE(model->SetChecked(26501, true));  // not a check item
  ASSERT_EQ(model->GetCount(), 2);
  EXPECT_EQ(model->GetCommandIdAt(0), 26501);
  EXPECT_EQ(model->GetLabelAt(1).ToString(), "&DevTools");
  EXPECT_TRUE(model->IsChecked(26500));
  EXPECT_EQ(model->GetCommandIdAt(5), -1);
}

}  // namespace
