// The render-process application of the browser-layer tests: one script
// extension, TestExt, whose native functions exercise the script value
// model, and message handlers that answer the tests' browser side.
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_task.h"
#include "cef/render/cef_register_extension.h"
#include "cef/render/cef_v8_context.h"
#include "render_test_app.h"

namespace cef_test {
namespace {

// Each TestExt function wraps a native function of the same name, which reaches TestApp::Execute
// under that name; count is declared twice, TestExt.count passing the caller's this through apply
// and countPlain spreading the arguments without naming a receiver, so the two show how the
// receiver arrives.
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
    "        return browserId();    };})();"
    "(function() {    TestExt.count = function() {        native function count();"
    "        return count.apply(this, arguments);    };"
    "    TestExt.countPlain = function() {        native function count();"
    "        return count(...arguments);    };})();"
    "(function() {    TestExt.keys = function() {        native function keys();        return keys();"
    "    };})();"
    "(function() {    TestExt.texts = function() {        native function texts();        return texts();"
    "    };})();"
    "(function() {    TestExt.share = function(mode) {        native function share();"
    "        return share(mode);    };})();";

// Gives the name and a space when value holds, else nothing, so Describe lists only the type tests
// that pass.
std::string Flag(const char* name, bool value) { return value ? std::string(name) + " " : ""; }

// The type tests and typed getters of a value, as one line of text.
std::string Describe(const CefRefPtr<CefV8Value>& v) {
  // Every typed getter is called whatever the type tests say, so the part after "| " shows what
  // each getter returns for a value of another type; the double is printed by std::to_string with
  // six decimals.
  return Flag("int", v->IsInt()) + Flag("uint", v->IsUInt()) + Flag("double", v->IsDouble()) +
         Flag("string", v->IsString()) + Flag("bool", v->IsBool()) + Flag("object", v->IsObject()) +
         Flag("array", v->IsArray()) + Flag("function", v->IsFunction()) + Flag("null", v->IsNull()) +
         Flag("undefined", v->IsUndefined()) + "| " + std::to_string(v->GetIntValue()) + " " +
         std::to_string(v->GetUIntValue()) + " " + std::to_string(v->GetDoubleValue()) + " '" +
         v->GetStringValue().ToString() + "' " + (v->GetBoolValue() ? "true" : "false");
}

// Creating V8 objects needs an entered context: Execute runs inside the page's, and CallStored
// enters the stored one first.
CefRefPtr<CefV8Value> Result(const CefString& retval, const CefString& errorcode, const CefString& errormsg) {
  CefRefPtr<CefV8Value> result = CefV8Value::CreateObject(nullptr);
  result->SetValue("retval", CefV8Value::CreateString(retval), V8_PROPERTY_ATTRIBUTE_NONE);
  result->SetValue("errorcode", CefV8Value::CreateString(errorcode), V8_PROPERTY_ATTRIBUTE_NONE);
  result->SetValue("errormsg", CefV8Value::CreateString(errormsg), V8_PROPERTY_ATTRIBUTE_NONE);
  return result;
}

// The texts fill the argument list from index 0 in order, and the message goes to the browser
// process.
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
  // Only "id" is answered, with the stored string; returning false for any other name leaves that
  // property to V8.
  bool Get(const CefString& name, const CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (name.ToString() != "id") return false;
    retval = CefV8Value::CreateString(id_);
    return true;
  }
  // A write to "id" is reported as handled but stores nothing, which keeps the id as it was.
  bool Set(const CefString& name, const CefRefPtr<CefV8Value>, const CefRefPtr<CefV8Value>, CefString&) override {
    return name.ToString() == "id";
  }

 private:
  CefString id_;
  IMPLEMENT_REFCOUNTING(IdAccessor);
};

// What a call's receiver is: the global object, an object with a "marker"
// property, another object, or something else.
std::string Receiver(const CefRefPtr<CefV8Value>& object) {
  if (!object) return "none";
  // The current context's global object is compared by identity, so a receiver that is another
  // global counts as "object".
  if (object->IsSame(CefV8Context::GetCurrentContext()->GetGlobal())) return "global";
  if (object->IsObject()) return object->HasValue("marker") ? "marked" : "object";
  return "other";
}

// Strings as they are, integers in decimal, undefined as "undefined" and anything else as "?".
std::string Text(const CefRefPtr<CefV8Value>& value) {
  if (value->IsString()) return value->GetStringValue().ToString();
  if (value->IsInt()) return std::to_string(value->GetIntValue());
  return value->IsUndefined() ? "undefined" : "?";
}

// An accessor that does nothing: its count tells whether the object made
// with it is still there.
class Tracker : public CefV8Accessor {
 public:
  // Both calls return false, so the object behaves as a plain one; the tracker is only held by the
  // object made with it.
  bool Get(const CefString&, const CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) override { return false; }
  bool Set(const CefString&, const CefRefPtr<CefV8Value>, const CefRefPtr<CefV8Value>, CefString&) override {
    return false;
  }

 private:
  IMPLEMENT_REFCOUNTING(Tracker);
};

// References to a value taken and dropped on other threads besides the
// renderer, in several orders. The answer is what the renderer saw on the
// way ("alive" while some thread still held a reference); whether the value
// went once all had let go is reported later (kShared).
std::string ShareAcrossThreads(const std::string& mode, const CefRefPtr<Tracker>& tracker) {
  constexpr int kThreads = 4;
  constexpr int kCopies = 2000;
  CefRefPtr<CefV8Value> value = CefV8Value::CreateObject(tracker);
  if (!value) return "no value";
  // held is taken by value, and each round makes and drops two more references on the running
  // thread, so the count is changed from several threads at once.
  auto churn = [](CefRefPtr<CefV8Value> held) {
    for (int i = 0; i < kCopies; ++i) {
      CefRefPtr<CefV8Value> copy = held;
      CefRefPtr<CefV8Value> again = copy;
    }
  };
  std::vector<std::thread> threads;
  std::string seen;
  if (mode == "renderer-last") {
    // The threads' copies come from the renderer and go there.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(churn, value);
    for (auto& thread : threads) thread.join();
    // After the joins the renderer's value is the only holder left, and the tracker having more
    // than the caller's reference shows the object is still there.
    seen = !tracker->HasOneRef() && value->IsObject() ? "alive" : "gone";
  } else if (mode == "thread-last") {
    // The renderer lets go first; the threads drop its copies later.
    std::atomic<bool> go{false};
    // Every thread waits on go, so its copy of value is still held when the renderer lets go of
    // its own.
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back(
          [&go, churn](CefRefPtr<CefV8Value> held) {
            while (!go.load()) std::this_thread::yield();
            churn(std::move(held));
          },
          value);
    }
    value = nullptr;
    // Read after the renderer's reference is gone while the threads still hold theirs, before they
    // are released.
    seen = tracker->HasOneRef() ? "gone" : "alive";
    go.store(true);
    for (auto& thread : threads) thread.join();
  } else if (mode == "taken-there") {
    // The threads take references of their own from the renderer's, which
    // then lets go: the last reference goes on another thread.
    std::atomic<int> taken{0};
    std::atomic<bool> go{false};
    for (int i = 0; i < kThreads; ++i) {
      // value is captured by reference, so each thread copies the renderer's reference itself;
      // taken counts those copies.
      threads.emplace_back([&, churn] {
        CefRefPtr<CefV8Value> own = value;
        taken.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        churn(std::move(own));
      });
    }
    while (taken.load() < kThreads) std::this_thread::yield();
    value = nullptr;
    seen = tracker->HasOneRef() ? "gone" : "alive";
    go.store(true);
    for (auto& thread : threads) thread.join();
  } else if (mode == "together") {
    // The renderer copies and drops while the threads do.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(churn, value);
    // The renderer changes the count at the same time as the threads.
    churn(value);
    for (auto& thread : threads) thread.join();
    seen = !tracker->HasOneRef() && value->IsObject() ? "alive" : "gone";
  } else {
    // The task posted by Execute still runs, so an unknown mode gets a report as well.
    return "unknown mode";
  }
  return seen;
}

// Runs on the renderer after the call, holding its own reference to the tracker; when that is the
// only one left the V8 object has released its accessor, which is reported as "freed".
class ReportShared : public CefTask {
 public:
  ReportShared(CefRefPtr<CefBrowser> browser, std::string mode, CefRefPtr<Tracker> tracker)
      : browser_(std::move(browser)), mode_(std::move(mode)), tracker_(std::move(tracker)) {}
  void Execute() override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kShared);
    message->GetArgumentList()->SetString(0, mode_);
    message->GetArgumentList()->SetString(1, tracker_->HasOneRef() ? "freed" : "kept");
    browser_->SendProcessMessage(PID_BROWSER, message);
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  std::string mode_;
  CefRefPtr<Tracker> tracker_;
  IMPLEMENT_REFCOUNTING(ReportShared);
};

// The render process handler and the one V8 handler for every TestExt function; callbacks_,
// pending_ and allowed_ keep what the browser side's later messages act on.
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

  // Every message is reported as handled, names that match no branch included.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string name = message->GetName().ToString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (name == kEcho) {
      browser->SendProcessMessage(PID_BROWSER, message->Copy());
    } else if (name == kCallStored) {
      CallStored(browser, args);
    } else if (name == kAllowOrigin) {
      // Later checks of that origin pass, and kAllowed tells the browser side the origin is in
      // place.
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
    // A name with no branch, or a known name with the wrong number or kind of arguments, returns
    // false.
    if (function == "makeResult" && arguments.size() == 3) {
      retval = Result(arguments[0]->GetStringValue(), arguments[1]->GetStringValue(), arguments[2]->GetStringValue());
    } else if (function == "describe" && arguments.size() == 1) {
      retval = CefV8Value::CreateString(Describe(arguments[0]));
    } else if (function == "fail") {
      // With no argument the exception text is "no text".
      exception = arguments.empty() ? CefString("no text") : arguments[0]->GetStringValue();
    } else if (function == "store" && arguments.size() == 2 && arguments[1]->IsFunction()) {
      const std::string key = arguments[0]->GetStringValue().ToString();
      // A second store under the same key replaces the first; the context is kept so that
      // CallStored can run the callback in it later.
      callbacks_[key] = {arguments[1], CefV8Context::GetCurrentContext()};
      Send(CefV8Context::GetCurrentContext()->GetBrowser(), kStored, {key});
    } else if (function == "ping" && arguments.size() == 1 && arguments[0]->IsFunction()) {
      // Only one ping waits at a time: a new one replaces the old, and kPong from the browser runs
      // it.
      pending_ = {arguments[0], CefV8Context::GetCurrentContext()};
      Send(pending_.context->GetBrowser(), kPing, {});
    } else if (function == "makeUtil" && arguments.size() == 1) {
      retval = CefV8Value::CreateObject(new IdAccessor(arguments[0]->GetStringValue()));
      // Setting "id" with an access control makes it an accessor property served by IdAccessor;
      // readId reaches this handler through the util object.
      retval->SetValue("id", V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
      retval->SetValue("readId", CefV8Value::CreateFunction("readId", this), V8_PROPERTY_ATTRIBUTE_NONE);
    } else if (function == "readId") {
      // The receiver is the util object the page called the function on.
      retval = object->GetValue("id");
    } else if (function == "callWith" && arguments.size() == 3) {
      // A receiver that is no object is passed as null, and an empty result from the call is
      // returned as "threw".
      retval = arguments[0]->ExecuteFunction(arguments[1]->IsObject() ? arguments[1] : nullptr, {arguments[2]});
      if (!retval) retval = CefV8Value::CreateString("threw");
    } else if (function == "count") {
      // For example, arguments 1 and "x" with a receiver that has a marker give "2:marked:1,x".
      std::string text = std::to_string(arguments.size()) + ":" + Receiver(object) + ":";
      for (std::size_t i = 0; i < arguments.size(); ++i) text += (i ? "," : "") + Text(arguments[i]);
      retval = CefV8Value::CreateString(text);
    } else if (function == "keys") {
      // Keys given as UTF-8 literals: ASCII, not ASCII, empty, and with attributes.
      retval = CefV8Value::CreateObject(nullptr);
      retval->SetValue("plain", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
      retval->SetValue("\xe5\x90\x8d\xe5\x89\x8d", CefV8Value::CreateInt(2), V8_PROPERTY_ATTRIBUTE_NONE);
      retval->SetValue("", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_NONE);
      // The read-only and non-enumerable keys show whether the attributes reach the page.
      retval->SetValue("fixed", CefV8Value::CreateInt(4), V8_PROPERTY_ATTRIBUTE_READONLY);
      retval->SetValue("hidden", CefV8Value::CreateInt(5), V8_PROPERTY_ATTRIBUTE_DONTENUM);
      // A key that is no UTF-8 becomes the empty key, as its CefString is "".
      retval->SetValue("bad\xff", CefV8Value::CreateInt(6), V8_PROPERTY_ATTRIBUTE_NONE);
    } else if (function == "texts") {
      // The same UTF-8 texts set as strings directly and through value
      // objects: ASCII, not ASCII, no UTF-8, a NUL inside, four-byte, empty.
      const std::string texts[] = {"plain", "\xe5\x90\x8d", "bad\xff", std::string("a\0b", 3), "\xf0\x9f\x98\x80", ""};
      CefRefPtr<CefV8Value> direct = CefV8Value::CreateObject(nullptr);
      CefRefPtr<CefV8Value> made = CefV8Value::CreateArray(0);
      retval = CefV8Value::CreateArray(0);
      for (std::size_t i = 0; i < std::size(texts); ++i) {
        // The same texts go through SetString on an object with keys "0" to "5" and through
        // CreateString into an array, so the browser side can compare the two paths.
        direct->SetString(std::to_string(i).c_str(), texts[i]);
        made->SetValue(static_cast<int>(i), CefV8Value::CreateString(texts[i]));
      }
      retval->SetValue(0, direct);
      retval->SetValue(1, made);
    } else if (function == "share" && arguments.size() == 1) {
      const std::string mode = arguments[0]->GetStringValue().ToString();
      CefRefPtr<Tracker> tracker = new Tracker();
      // The answer is what the renderer saw during the call; whether the value was freed arrives
      // later in kShared.
      retval = CefV8Value::CreateString(ShareAcrossThreads(mode, tracker));
      // After any task the threads posted for the value.
      CefPostTask(TID_RENDERER, new ReportShared(CefV8Context::GetCurrentContext()->GetBrowser(), mode, tracker));
    } else if (function == "browserId") {
      // The identifier of the browser the calling page belongs to.
      retval = CefV8Value::CreateInt(CefV8Context::GetCurrentContext()->GetBrowser()->GetIdentifier());
    } else {
      return false;
    }
    return true;
  }

 private:
  // A callback and the context it was given in, which it must be run in.
  struct Stored {
    CefRefPtr<CefV8Value> callback;
    CefRefPtr<CefV8Context> context;
  };

  // The arguments are the key, then the three texts of the result; an unknown key is answered with
  // "unknown" and "false" without running anything.
  void CallStored(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args) {
    const std::string key = args->GetString(0).ToString();
    auto it = callbacks_.find(key);
    if (it == callbacks_.end()) return Send(browser, kCalled, {key, "unknown", "false"});
    Stored stored = it->second;
    // Read before entering the context, so the report tells whether the context was still valid.
    const bool valid = stored.context->IsValid();
    CefRefPtr<CefV8Value> result;
    if (stored.context->Enter()) {
      result = Result(args->GetString(1), args->GetString(2), args->GetString(3));
      stored.context->Exit();
    }
    CefRefPtr<CefV8Value> answer = stored.callback->ExecuteFunctionWithContext(stored.context, nullptr, {result});
    // An empty answer from the call is reported as "not run".
    Send(browser, kCalled, {key, valid ? "valid" : "invalid", answer ? "ran" : "not run"});
  }

  void CallPending() {
    Stored stored = pending_;
    // Cleared before the call, so a callback that pings again leaves its new pending callback in
    // place.
    pending_ = {};
    if (stored.callback) stored.callback->ExecuteFunctionWithContext(stored.context, nullptr, {});
  }

  // Stored callbacks by the key the page gave to store.
  std::map<std::string, Stored> callbacks_;
  Stored pending_;
  // Origins added by kAllowOrigin, checked by MayUseExtensions.
  std::set<std::string> allowed_;
  IMPLEMENT_REFCOUNTING(TestApp);
};

}  // namespace
}  // namespace cef_test

// The render process's application, the handler of the TestExt extension and of the tests'
// messages.
CefRefPtr<CefApp> CefCreateRenderProcessApp() { return new cef_test::TestApp(); }
