// The render-process application of cef_render_bench. Through the layer: an
// extension, BenchExt, whose makeResult builds the bridge's result object
// from three texts (the shape of every synchronous page call) and whose ping
// sends a message to the browser side and calls the page back when the
// answer comes. Beside the layer, the anchors of bare_page_functions.h.
#include <string>

#include "bare_page_functions.h"
#include "cef/cef_app.h"
#include "cef/render/cef_register_extension.h"
#include "cef/render/cef_v8_context.h"
#include "cef_render_bench_app.h"

namespace {

// Each wrapper declares a native function with its own name, so a page call reaches
// BenchApp::Execute under that name; the `if (!BenchExt)` guard adds members to an existing object
// instead of replacing it.
constexpr char kExtensionCode[] =
    "var BenchExt;if (!BenchExt)    BenchExt = {};"
    "(function() {    BenchExt.makeResult = function(a,b,c) {        native function makeResult();"
    "        return makeResult(a,b,c);    };})();"
    "(function() {    BenchExt.ping = function(callback) {        native function ping();"
    "        return ping(callback);    };})();";

CefRefPtr<CefV8Value> Result(const CefString& retval, const CefString& errorcode, const CefString& errormsg) {
  CefRefPtr<CefV8Value> result = CefV8Value::CreateObject(nullptr);
  result->SetValue("retval", CefV8Value::CreateString(retval), V8_PROPERTY_ATTRIBUTE_NONE);
  result->SetValue("errorcode", CefV8Value::CreateString(errorcode), V8_PROPERTY_ATTRIBUTE_NONE);
  result->SetValue("errormsg", CefV8Value::CreateString(errormsg), V8_PROPERTY_ATTRIBUTE_NONE);
  return result;
}

// One object is the app, the render-process handler and the V8 handler of both native functions,
// so the state a ping leaves is the state its pong finds.
class BenchApp : public CefApp, public CefRenderProcessHandler, public CefV8Handler {
 public:
  // CefApp:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler:
  void OnWebKitInitialized() override {
    // Registered here, before any page context exists, with this object as the handler of both
    // native functions.
    CefRegisterExtension("v8/BenchExt", kExtensionCode, this);
    bare_page::InstallInWebProcess();
  }

  bool MayUseExtensions(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&) override { return true; }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> message) override {
    // Returning false leaves other messages, and a pong with no ping waiting, unhandled here.
    if (message->GetName().ToString() != cef_render_bench::kPong || !pending_) return false;
    // Both are moved out before the call, so a ping made from inside the callback stores its own
    // callback and context, and these are not cleared afterwards.
    CefRefPtr<CefV8Value> callback = std::move(pending_);
    CefRefPtr<CefV8Context> context = std::move(context_);
    callback->ExecuteFunctionWithContext(context, nullptr, {});
    return true;
  }

  // CefV8Handler:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    const std::string function = name.ToString();
    // A wrong argument count falls through to the final false.
    if (function == "makeResult" && arguments.size() == 3) {
      retval = Result(arguments[0]->GetStringValue(), arguments[1]->GetStringValue(), arguments[2]->GetStringValue());
      return true;
    }
    // Only one ping waits at a time: a second ping before the pong replaces the stored callback
    // and context, and the single pong then calls only the latest.
    if (function == "ping" && arguments.size() == 1 && arguments[0]->IsFunction()) {
      pending_ = arguments[0];
      // Kept so that the callback later runs in the page context that made the call, from the
      // message handler.
      context_ = CefV8Context::GetCurrentContext();
      context_->GetBrowser()->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(cef_render_bench::kPing));
      return true;
    }
    return false;
  }

 private:
  CefRefPtr<CefV8Value> pending_;
  CefRefPtr<CefV8Context> context_;
  IMPLEMENT_REFCOUNTING(BenchApp);
};

}  // namespace

CefRefPtr<CefApp> CefCreateRenderProcessApp() { return new BenchApp(); }
