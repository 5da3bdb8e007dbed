// The render-process extension of page_call_bench: the client's own
// application object, with the bench's anchors (bare_page_functions.h)
// beside it in every page, and the anchors of the QnApp functions answered
// in this process, made with JavaScriptCore's C API alone:
//  - BareExt.text(): the result object of a 40-character text kept in the
//    process (what GetClientSN and GetVersion answer);
//  - BareExt.hmac(text): the result object of the HMAC-SHA1 of the
//    argument's UTF-8 under a 16-byte key, as 40 hexadecimal digits
//    (OpenSSL's HMAC(), a plain hex loop).
#include <JavaScriptCore/JavaScript.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "bare_page_functions.h"
#include "bridge/cef_browser_app.h"

namespace {

constexpr char kCode[] =
    "BareExt.text = function() { return __bareText(); };"
    "BareExt.hmac = function(text) { return __bareHmac(text); };";

// {retval: text, errorcode: "", errormsg: ""}.
JSObjectRef ResultObject(JSContextRef ctx, const std::string& text) {
  static JSStringRef names[] = {JSStringCreateWithUTF8CString("retval"), JSStringCreateWithUTF8CString("errorcode"),
                                JSStringCreateWithUTF8CString("errormsg")};
  JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
  for (std::size_t i = 0; i < 3; ++i) {
    JSStringRef value = JSStringCreateWithUTF8CString(i == 0 ? text.c_str() : "");
    JSObjectSetProperty(ctx, result, names[i], JSValueMakeString(ctx, value), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(value);
  }
  return result;
}

JSValueRef BareText(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  static const std::string text(40, 'A');
  return ResultObject(ctx, text);
}

JSValueRef BareHmac(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                    JSValueRef* exception) {
  static const unsigned char key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string input;
  if (count == 1 && JSValueIsString(ctx, arguments[0])) {
    JSStringRef text = JSValueToStringCopy(ctx, arguments[0], exception);
    input.resize(JSStringGetMaximumUTF8CStringSize(text));
    input.resize(JSStringGetUTF8CString(text, input.data(), input.size()) - 1);
    JSStringRelease(text);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key, sizeof key, reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest,
       &length);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return ResultObject(ctx, hex);
}

}  // namespace

CefRefPtr<CefApp> CefCreateRenderProcessApp() {
  bare_page::InstallInWebProcess({{"__bareText", BareText}, {"__bareHmac", BareHmac}}, kCode);
  return CreateClientRenderProcessApp();
}
