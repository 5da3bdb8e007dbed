#include "cef/render/v8_context_state.h"

#include <utility>

#include "cef/cef_task.h"

namespace cef_internal {

namespace {

thread_local std::vector<std::shared_ptr<ContextState>> t_entered;

class DropTask : public CefTask {
 public:
  DropTask(std::shared_ptr<ContextState> state, HeldValue* held) : state_(std::move(state)), held_(held) {}
  void Execute() override { state_->Drop(std::exchange(held_, nullptr)); }

 private:
  ~DropTask() override {
    // Not run (the web process is ending): the value goes with the process.
    if (held_) delete held_;
  }
  std::shared_ptr<ContextState> state_;
  HeldValue* held_;
  IMPLEMENT_REFCOUNTING(DropTask);
};

enum Helpers { kWrapNative, kDefineAccessor, kCallWithReceiver };

// Small script helpers for what the GLib API has no call for: natives that
// see their receiver, accessors, and calls with a given receiver.
constexpr const char* kHelperCode[] = {
    "(function(n,name){var f=function(){return n(this,...arguments)};"
    "Object.defineProperty(f,'name',{value:name});return f})",
    "(function(o,k,g,s,e,c){Object.defineProperty(o,k,{get:function(){return g(this)},"
    "set:function(v){s(this,v)},enumerable:e,configurable:c})})",
    "(function(f,t,a){return Reflect.apply(f,t,a)})",
};

}  // namespace

ContextState::ContextState(JSCContext* js, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    : js_(JSC_CONTEXT(g_object_ref(js))), browser_(std::move(browser)), frame_(std::move(frame)) {}

ContextState::~ContextState() { Release(); }

JSCContext* ContextState::Js() const {
  CEF_REQUIRE_RENDERER_THREAD();
  return js_;
}

void ContextState::Release() {
  if (!js_) return;
  for (HeldValue* held : values_) g_clear_object(&held->js);
  values_.clear();
  for (JSCValue*& helper : helpers_) g_clear_object(&helper);
  g_clear_object(&js_);
}

HeldValue* ContextState::Hold(JSCValue* js) {
  auto* held = new HeldValue{js};
  if (js_) {
    values_.insert(held);
  } else {
    g_clear_object(&held->js);
  }
  return held;
}

void ContextState::Drop(HeldValue* held) {
  if (!held) return;
  // Script values are let go on the thread that owns them.
  if (!CefCurrentlyOn(TID_RENDERER) && CefPostTask(TID_RENDERER, new DropTask(shared_from_this(), held))) return;
  values_.erase(held);
  g_clear_object(&held->js);
  delete held;
}

JSCValue* ContextState::Helper(int which) {
  if (!helpers_[which]) helpers_[which] = jsc_context_evaluate(Js(), kHelperCode[which], -1);
  return helpers_[which];
}

JSCValue* ContextState::WrapNative(JSCValue* native, const char* name) {
  JSCValue* nameValue = jsc_value_new_string(Js(), name);
  JSCValue* parameters[] = {native, nameValue};
  JSCValue* wrapped = jsc_value_function_callv(Helper(kWrapNative), 2, parameters);
  g_object_unref(nameValue);
  return wrapped;
}

void ContextState::DefineAccessor(JSCValue* object, const char* name, JSCValue* getter, JSCValue* setter,
                                  bool enumerable, bool configurable) {
  JSCValue* key = jsc_value_new_string(Js(), name);
  JSCValue* e = jsc_value_new_boolean(js_, enumerable);
  JSCValue* c = jsc_value_new_boolean(js_, configurable);
  JSCValue* parameters[] = {object, key, getter, setter, e, c};
  g_object_unref(jsc_value_function_callv(Helper(kDefineAccessor), 6, parameters));
  g_object_unref(c);
  g_object_unref(e);
  g_object_unref(key);
}

JSCValue* ContextState::CallWithReceiver(JSCValue* function, JSCValue* receiver, GPtrArray* arguments) {
  JSCValue* list = jsc_value_new_array_from_garray(Js(), arguments);
  JSCValue* parameters[] = {function, receiver, list};
  JSCValue* result = jsc_value_function_callv(Helper(kCallWithReceiver), 3, parameters);
  g_object_unref(list);
  return result;
}

std::shared_ptr<ContextState> ContextState::Current() { return t_entered.empty() ? nullptr : t_entered.back(); }

void ContextState::Push(std::shared_ptr<ContextState> state) { t_entered.push_back(std::move(state)); }

void ContextState::Pop() {
  if (!t_entered.empty()) t_entered.pop_back();
}

bool ContextState::IsOnTop(const ContextState* state) { return !t_entered.empty() && t_entered.back().get() == state; }

std::string TakeException(JSCContext* js) {
  JSCException* exception = jsc_context_get_exception(js);
  if (!exception) return "";
  const char* message = jsc_exception_get_message(exception);
  std::string text = message && *message ? message : "exception";
  jsc_context_clear_exception(js);
  return text;
}

}  // namespace cef_internal
