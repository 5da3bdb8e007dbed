/*
 * Turns native handlers and accessors into script function objects that all share one
 * JavaScriptCore class; each object owns a heap `Binding`, deleted when the object is finalized. A
 * call first checks that the binding's context is still valid, then opens a `ValueScope` and makes
 * the context current. It wraps the arguments, the first being the receiver, and dispatches to
 * `Execute`, or to `Get` or `Set`. It turns an exception string into a thrown `Error`, and a valid
 * handled result into the call's value.
 */
#include "cef/render/native_function.h"

#include <vector>

#include "cef/render/cef_v8_value.h"
#include "cef/render/v8_context_state.h"

namespace cef_internal {

namespace {

// Exactly one of `handler` or `accessor` is set; `Call` picks the path by whether `handler` is
// non-null. `side` matters only for accessors. The `shared_ptr` keeps the `ContextState` alive as
// long as the function object lives.
struct Binding {
  std::shared_ptr<ContextState> context;
  CefString name;
  CefRefPtr<CefV8Handler> handler;
  CefRefPtr<CefV8Accessor> accessor;
  AccessorSide side = AccessorSide::Get;
};

// Keeps the binding's context current while native code runs.
class CurrentScope {
 public:
  // The binding holds the context for the whole call.
  explicit CurrentScope(const std::shared_ptr<ContextState>& context) { ContextState::PushHeld(context.get()); }
  // Pops on every return path, so the context made current for this call never outlives it.
  ~CurrentScope() { ContextState::Pop(); }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;
};

// An index past `count` gives null. For example, a setter called with only its receiver gets null
// for index 1.
CefRefPtr<CefV8Value> Argument(const Binding& binding, size_t count, const JSValueRef arguments[], size_t index) {
  if (index >= count) return nullptr;
  return CefV8Value::AdoptIn(binding.context.get(), arguments[index]);
}

// What the script call gives: a thrown Error, the result, or undefined.
JSValueRef Answer(JSContextRef ctx, bool handled, const CefRefPtr<CefV8Value>& retval, const CefString& exception,
                  JSValueRef* thrown) {
  // A non-empty exception wins over any result: the call throws an `Error` with that message, and
  // its value is undefined.
  if (!exception.empty()) {
    JSStringRef text = NewJSString(exception);
    const JSValueRef message = JSValueMakeString(ctx, text);
    JSStringRelease(text);
    *thrown = JSObjectMakeError(ctx, 1, &message, nullptr);
  } else if (handled && retval && retval->IsValid()) {
    return retval->Value();
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef CallHandler(Binding& binding, size_t count, const JSValueRef arguments[], JSValueRef* thrown) {
  JSContextRef ctx = binding.context->Ctx();
  CurrentScope scope(binding.context);
  CefRefPtr<CefV8Value> receiver = Argument(binding, count, arguments, 0);
  CefV8ValueList list;
  // Guards the `size_t` underflow at zero. With `count` 3, the list holds 2 values after the
  // receiver.
  list.reserve(count > 0 ? count - 1 : 0);
  for (size_t i = 1; i < count; ++i) list.push_back(Argument(binding, count, arguments, i));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  const bool handled = binding.handler->Execute(binding.name, std::move(receiver), list, retval, exception);
  return Answer(ctx, handled, retval, exception, thrown);
}

JSValueRef CallAccessor(Binding& binding, size_t count, const JSValueRef arguments[], JSValueRef* thrown) {
  JSContextRef ctx = binding.context->Ctx();
  CurrentScope scope(binding.context);
  CefRefPtr<CefV8Value> receiver = Argument(binding, count, arguments, 0);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  bool handled = false;
  if (binding.side == AccessorSide::Get) {
    handled = binding.accessor->Get(binding.name, receiver, retval, exception);
  } else {
    CefRefPtr<CefV8Value> value = Argument(binding, count, arguments, 1);
    // A setter called without a value sets undefined rather than passing null to `Set`.
    if (!value) value = CefV8Value::CreateUndefined();
    handled = binding.accessor->Set(binding.name, receiver, value, exception);
    // Setters give no result, so a successful set answers undefined.
    retval = nullptr;
  }
  return Answer(ctx, handled, retval, exception, thrown);
}

JSValueRef Call(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count, const JSValueRef arguments[],
                JSValueRef* exception) {
  auto* binding = static_cast<Binding*>(JSObjectGetPrivate(function));
  // A function kept after its document went answers nothing.
  if (!binding || !binding->context->IsValid()) return JSValueMakeUndefined(ctx);
  // The arguments are on the script's stack for the whole call.
  ValueScope scope(binding->context.get());
  JSValueRef result = binding->handler ? CallHandler(*binding, count, arguments, exception)
                                       : CallAccessor(*binding, count, arguments, exception);
  // An exception the handler raised takes precedence; an exception left pending in the scope is
  // thrown only when the handler raised none.
  if (!*exception && scope.Pending()) *exception = scope.Pending();
  return result;
}

void Finalize(JSObjectRef function) { delete static_cast<Binding*>(JSObjectGetPrivate(function)); }

// One class for every native function: its private data is its binding.
JSClassRef NativeClass() {
  // Created once, on first use, and never released; every native function made afterwards shares
  // this class.
  static JSClassRef native = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "NativeFunction";
    definition.callAsFunction = Call;
    definition.finalize = Finalize;
    return JSClassCreate(&definition);
  }();
  return native;
}

JSObjectRef NewFunction(Binding* binding) {
  JSContextRef ctx = binding->context->Ctx();
  // `JSObjectMake` stores `binding` as the private data that `Call` and `Finalize` read back; the
  // object owns it from here on.
  return JSObjectMake(ctx, NativeClass(), binding);
}

}  // namespace

JSObjectRef NewNativeFunction(const std::shared_ptr<ContextState>& context, const std::string& name,
                              CefRefPtr<CefV8Handler> handler) {
  return NewFunction(new Binding{context, name, std::move(handler), nullptr});
}

JSObjectRef NewAccessorFunction(const std::shared_ptr<ContextState>& context, const std::string& name,
                                CefRefPtr<CefV8Accessor> accessor, AccessorSide side) {
  return NewFunction(new Binding{context, name, nullptr, std::move(accessor), side});
}

}  // namespace cef_internal
