/*
 * Web-process half of the anchors. InstallInWebProcess stores the extra natives and script and
 * connects InstallBare, which sets the three native globals in each cleared window object of the
 * default world, evaluates the BareExt script over them, then adds the extras. BareEcho and
 * OnEchoed share g_echo: the first echo hands a socket end to the browser, and each call stores
 * one protected callback and writes a byte. The byte coming back calls and releases that callback,
 * so only one echo can be pending at a time.
 */
#include "bare_page_functions.h"

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <glib-unix.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <utility>

#include "cef/render/channel_hand_over.h"

namespace bare_page {
namespace {

// The anchor's script side: a page-facing function over the native one, as
// an extension declares it.
constexpr char kBareCode[] =
    "var BareExt = {};"
    "BareExt.makeResult = function(a,b,c) { return __bareMakeResult(a,b,c); };"
    "BareExt.clock = __bareClock;"
    "BareExt.echo = function(callback) { return __bareEcho(callback); };";

// The anchor's echo: its socket end, the page it belongs to, the callback
// waiting for the byte and its context.
struct RawEcho {
  // Stays -1 until the first echo hands the channel over; later calls reuse it.
  int fd = -1;
  // Set on every cleared window object, so it holds the latest page.
  WebKitWebPage* page = nullptr;
  JSGlobalContextRef context = nullptr;
  // Non-null while an echo waits for its byte.
  JSObjectRef callback = nullptr;
} g_echo;

gboolean OnEchoed(gint fd, GIOCondition, gpointer) {
  char byte = 0;
  // A failed or empty read removes the watch.
  if (read(fd, &byte, 1) != 1) return G_SOURCE_REMOVE;
  JSObjectRef callback = g_echo.callback;
  // Cleared before the call, so the callback can start the next echo from inside itself; BareEcho
  // refuses while this is set.
  g_echo.callback = nullptr;
  if (callback) {
    JSObjectCallAsFunction(g_echo.context, callback, nullptr, 0, nullptr, nullptr);
    // Balances the JSValueProtect in BareEcho.
    JSValueUnprotect(g_echo.context, callback);
  }
  return G_SOURCE_CONTINUE;
}

JSValueRef BareEcho(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                    JSValueRef*) {
  // False for a wrong argument count, a non-object argument, an echo already pending, or no page
  // yet.
  if (count != 1 || !JSValueIsObject(ctx, arguments[0]) || g_echo.callback || !g_echo.page) {
    return JSValueMakeBoolean(ctx, false);
  }
  if (g_echo.fd < 0) {
    // The echo talks on the messages' socket alone.
    const cef_internal::PageChannelEnds ends = cef_internal::HandChannelToView(g_echo.page, kRawEchoMessage);
    // The calls' end is not used, so it is closed at once.
    if (ends.calls >= 0) close(ends.calls);
    g_echo.fd = ends.messages;
    if (g_echo.fd < 0) return JSValueMakeBoolean(ctx, false);
    // OnEchoed runs on the default main context.
    g_unix_fd_add(g_echo.fd, G_IO_IN, OnEchoed, nullptr);
  }
  g_echo.context = JSContextGetGlobalContext(ctx);
  g_echo.callback = JSValueToObject(ctx, arguments[0], nullptr);
  // Protected so the collector keeps the callback alive while it waits for the byte.
  JSValueProtect(ctx, g_echo.callback);
  const char byte = 1;
  // The result tells only whether the byte was written; the callback comes later.
  return JSValueMakeBoolean(ctx, write(g_echo.fd, &byte, 1) == 1);
}

JSValueRef BareClock(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds and nanoseconds to microseconds: 2 s and 500 ns give 2000000.5.
  return JSValueMakeNumber(ctx, static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3);
}

// Each argument read as text (as the handler reads it), then set on a new
// object under the result's three names.
JSValueRef BareMakeResult(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                          JSValueRef* exception) {
  // Made on the first call and kept for the rest of the process.
  static JSStringRef names[] = {JSStringCreateWithUTF8CString("retval"), JSStringCreateWithUTF8CString("errorcode"),
                                JSStringCreateWithUTF8CString("errormsg")};
  JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
  for (size_t i = 0; i < 3; ++i) {
    JSStringRef text = nullptr;
    // A missing or non-string argument leaves text null, so that field becomes an empty string.
    if (i < count && JSValueIsString(ctx, arguments[i])) text = JSValueToStringCopy(ctx, arguments[i], exception);
    std::u16string copy;
    if (text) {
      // Copies the UTF-16 code units before the JSString is released.
      copy.assign(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(text)), JSStringGetLength(text));
      JSStringRelease(text);
    }
    JSStringRef value = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(copy.data()), copy.size());
    JSObjectSetProperty(ctx, result, names[i], JSValueMakeString(ctx, value), kJSPropertyAttributeNone, exception);
    JSStringRelease(value);
  }
  return result;
}

void SetFunction(JSGlobalContextRef ctx, JSObjectRef global, const char* name, JSObjectCallAsFunctionCallback call) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, global, key, JSObjectMakeFunctionWithCallback(ctx, key, call), kJSPropertyAttributeNone,
                      nullptr);
  JSStringRelease(key);
}

void Evaluate(JSGlobalContextRef ctx, const char* text) {
  JSStringRef code = JSStringCreateWithUTF8CString(text);
  // Errors and exceptions from the script are dropped: no exception slot is passed.
  JSEvaluateScript(ctx, code, nullptr, nullptr, 1, nullptr);
  JSStringRelease(code);
}

// The bench's own natives and their script.
std::vector<NativeFunction> g_extra;
std::string g_extraCode;

void InstallBare(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_echo.page = page;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  SetFunction(ctx, global, "__bareMakeResult", BareMakeResult);
  SetFunction(ctx, global, "__bareClock", BareClock);
  SetFunction(ctx, global, "__bareEcho", BareEcho);
  // The natives must exist first: the script reads __bareClock by value when it runs.
  Evaluate(ctx, kBareCode);
  // The extras are set before their script runs; an empty script is skipped.
  for (const NativeFunction& function : g_extra) SetFunction(ctx, global, function.name, function.call);
  if (!g_extraCode.empty()) Evaluate(ctx, g_extraCode.c_str());
}

}  // namespace

void InstallInWebProcess(std::vector<NativeFunction> extra, const char* extraCode) {
  g_extra = std::move(extra);
  // extraCode must not be null, since it is copied into a std::string.
  g_extraCode = extraCode;
  // Connected once; InstallBare then runs for every cleared window object of the default world.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(InstallBare), nullptr);
}

}  // namespace bare_page
