// The render-process application of the browser-layer tests: one script
// extension, TestExt, whose native functions exercise the script value
// model, and message handlers that answer the tests' browser side.
#include <map>
#include <set>
#include <string>

#include "cef/cef_app.h"
#include "cef/render/cef_register_extension.h"
#include "cef/render/cef_v8_context.h"
#include "render_test_app.h"

namespace cef_test {
namespace {

constexpr char kExtensionCode[] =
    "var TestExt;if (!TestExt)    TestExt = {};"
    "(function() {    TestExt.makeResult = function(a,b,c) {        native function makeResult();"
    "        return makeResult(a,b,c);    };})();"
    "(function() {    TestExt.describe = function(x) {        native function describe();"
    "        return describe(x);    };})();"
    "(function() {    TestExt.fail = function(text) {        native function fail();        return fail(text);"
    "    };})();"
    "(function() {    TestExt.refuse = function() {        native function refuse();        return refuse();"
    "    };})();"
    "(function() {    TestExt.store = function(key,callback) {        native function store();"
    "        return store(key,callback);    };})();"
    "(function() {    TestExt.ping = function(callback) {        native function ping();"
    "        return ping(callback);    };})();"
    "(function() {    TestExt.makeUtil = function(id) {        native function makeUtil();"
    "        return makeUtil(id);    };})();"
    "(function() {    TestExt.callWith = function(f,receiver,arg) {        native function callWith();"
    "        return callWith(f,receiver,arg);    };})();"
    "(function() {    TestExt.browserId = function() {        native function browserId();"
    "        return browserId();    };})();";

std::string Flag(const char* name, bool value) { return value ? std::string(name) + " " : ""; }

// The type tests and typed getters of a value, as one line of text.
std::string Describe(const CefRefPtr<CefV8Value>& v) {
  return Flag("int", v->IsInt()) + Flag("uint", v->IsUInt()) + Flag("double", v->IsDouble()) +
         Flag("string", v->IsString()) + Flag("bool", v->IsBool()) + Flag("object", v->IsObject()) +
         Flag("array", v->IsArray()) + Flag("function", v->IsFunction()) + Flag("null", v->IsNull()) +
         Flag("undefined", v->IsUndefined()) + "| " + std::to_string(v->GetIntValue()) + " " +
         std::to_string(v->GetUIntValue()) + " " + std::to_string(v->GetDoubleValue()) + " '" +
         v->GetStringValue().ToString() + "' " + (v->GetBoolValue() ? "true" : "false");
}

CefRefPtr<CefV8Value> Result(const CefString& retval, const CefString& errorcode, const CefString& errormsg) {
  CefRefPtr<CefV8Value> result = CefV8Value::CreateObject(nullptr);
  result->SetValue("retval", CefV8Value::CreateString(retval), V8_PROPERTY_ATTRIBUTE_NONE);
  result->SetValue("errorcode", CefV8Value::CreateString(errorcode), V8_PROPERTY_ATTRIBUTE_NONE);
  result->SetValue("errormsg", CefV8Value::CreateString(errormsg), V8_PROPERTY_ATTRIBUTE_NONE);
  return result;
}

void Send(CefRefPtr<CefBrowser> browser, const char* name, std::initializer_list<std::string> texts) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  std::size_t i = 0;
  for (const std::string& text : texts) message->GetArgumentList()->SetString(i++, text);
  browser->SendProcessMessage(PID_BROWSER, message);
}

// A read-only "id" as the client's util objects have it.
class IdAccessor : public CefV8Accessor {
 public:
  explicit IdAccessor(CefString id) : id_(std::move(id)) {}
  bool Get(const CefString& name, const CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (name.ToString() != "id") return false;
    retval = CefV8Value::CreateString(id_);
    return true;
  }
  bool Set(const CefString& name, const CefRefPtr<CefV8Value>, const CefRefPtr<CefV8Value>, CefString&) override {
    return name.ToString() == "id";
  }

 private:
  CefString id_;
  IMPLEMENT_REFCOUNTING(IdAccessor);
};

class TestApp : public CefApp, public CefRenderProcessHandler, public CefV8Handler {
 public:
  // CefApp:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler:
  void OnWebKitInitialized() override { CefRegisterExtension("v8/TestExt", kExtensionCode, this); }

  bool MayUseExtensions(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& origin) override {
    const std::string text = origin.ToString();
    return text == "null" || text.rfind("http://127.0.0.1:", 0) == 0 || allowed_.count(text) != 0;
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string name = message->GetName().ToString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (name == kEcho) {
      browser->SendProcessMessage(PID_BROWSER, message->Copy());
    } else if (name == kCallStored) {
      CallStored(browser, args);
    } else if (name == kAllowOrigin) {
      allowed_.insert(args->GetString(0).ToString());
      Send(browser, kAllowed, {args->GetString(0).ToString()});
    } else if (name == kPong) {
      CallPending();
    }
    return true;
  }

  // CefV8Handler:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    const std::string function = name.ToString();
    if (function == "makeResult" && arguments.size() == 3) {
      retval = Result(arguments[0]->GetStringValue(), arguments[1]->GetStringValue(), arguments[2]->GetStringValue());
    } else if (function == "describe" && arguments.size() == 1) {
      retval = CefV8Value::CreateString(Describe(arguments[0]));
    } else if (function == "fail") {
      exception = arguments.empty() ? CefString("no text") : arguments[0]->GetStringValue();
    } else if (function == "store" && arguments.size() == 2 && arguments[1]->IsFunction()) {
      const std::string key = arguments[0]->GetStringValue().ToString();
      callbacks_[key] = {arguments[1], CefV8Context::GetCurrentContext()};
      Send(CefV8Context::GetCurrentContext()->GetBrowser(), kStored, {key});
    } else if (function == "ping" && arguments.size() == 1 && arguments[0]->IsFunction()) {
      pending_ = {arguments[0], CefV8Context::GetCurrentContext()};
      Send(pending_.context->GetBrowser(), kPing, {});
    } else if (function == "makeUtil" && arguments.size() == 1) {
      retval = CefV8Value::CreateObject(new IdAccessor(arguments[0]->GetStringValue()));
      retval->SetValue("id", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
      retval->SetValue("readId", CefV8Value::CreateFunction("readId", this), V8_PROPERTY_ATTRIBUTE_NONE);
    } else if (function == "readId") {
      // The receiver is the util object the page called the function on.
      retval = object->GetValue("id");
    } else if (function == "callWith" && arguments.size() == 3) {
      retval = arguments[0]->ExecuteFunction(arguments[1]->IsObject() ? arguments[1] : nullptr, {arguments[2]});
      if (!retval) retval = CefV8Value::CreateString("threw");
    } else if (function == "browserId") {
      retval = CefV8Value::CreateInt(CefV8Context::GetCurrentContext()->GetBrowser()->GetIdentifier());
    } else {
      return false;
    }
    return true;
  }

 private:
  struct Stored {
    CefRefPtr<CefV8Value> callback;
    CefRefPtr<CefV8Context> context;
  };

  void CallStored(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args) {
    const std::string key = args->GetString(0).ToString();
    auto it = callbacks_.find(key);
    if (it == callbacks_.end()) return Send(browser, kCalled, {key, "unknown", "false"});
    Stored stored = it->second;
    const bool valid = stored.context->IsValid();
    CefRefPtr<CefV8Value> result;
    if (stored.context->Enter()) {
      result = Result(args->GetString(1), args->GetString(2), args->GetString(3));
      stored.context->Exit();
    }
    CefRefPtr<CefV8Value> answer = stored.callback->ExecuteFunctionWithContext(stored.context, nullptr, {result});
    Send(browser, kCalled, {key, valid ? "valid" : "invalid", answer ? "ran" : "not run"});
  }

  void CallPending() {
    Stored stored = pending_;
    pending_ = {};
    if (stored.callback) stored.callback->ExecuteFunctionWithContext(stored.context, nullptr, {});
  }

  std::map<std::string, Stored> callbacks_;
  Stored pending_;
  std::set<std::string> allowed_;
  IMPLEMENT_REFCOUNTING(TestApp);
};

}  // namespace
}  // namespace cef_test

CefRefPtr<CefApp> CefCreateRenderProcessApp() { return new cef_test::TestApp(); }
