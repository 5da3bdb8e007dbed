#include "cef/render/native_function.h"

#include "cef/render/cef_v8_value.h"
#include "cef/render/v8_context_state.h"

namespace cef_internal {

namespace {

struct Binding {
  std::shared_ptr<ContextState> context;
  CefString name;
  CefRefPtr<CefV8Handler> handler;
  CefRefPtr<CefV8Accessor> accessor;
  AccessorSide side = AccessorSide::Get;
};

void DeleteBinding(gpointer data) { delete static_cast<Binding*>(data); }

// Keeps the binding's context current while native code runs.
class CurrentScope {
 public:
  explicit CurrentScope(const std::shared_ptr<ContextState>& context) { ContextState::Push(context); }
  ~CurrentScope() { ContextState::Pop(); }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;
};

CefRefPtr<CefV8Value> Argument(const Binding& binding, GPtrArray* arguments, guint index) {
  if (index >= arguments->len) return nullptr;
  return CefV8Value::Adopt(binding.context, JSC_VALUE(g_object_ref(g_ptr_array_index(arguments, index))));
}

// What the script call gives: a thrown Error, the result, or undefined.
JSCValue* Answer(JSCContext* js, bool handled, const CefRefPtr<CefV8Value>& retval, const CefString& exception) {
  if (!exception.empty()) {
    jsc_context_throw(js, exception.ToString().c_str());
  } else if (handled && retval && retval->IsValid()) {
    return JSC_VALUE(g_object_ref(retval->Js()));
  }
  return jsc_value_new_undefined(js);
}

JSCValue* CallHandler(GPtrArray* arguments, Binding* binding) {
  JSCContext* js = binding->context->Js();
  if (!js) return nullptr;
  CurrentScope scope(binding->context);
  CefRefPtr<CefV8Value> receiver = Argument(*binding, arguments, 0);
  CefV8ValueList list;
  list.reserve(arguments->len > 0 ? arguments->len - 1 : 0);
  for (guint i = 1; i < arguments->len; ++i) list.push_back(Argument(*binding, arguments, i));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  const bool handled = binding->handler->Execute(binding->name, receiver, list, retval, exception);
  return Answer(js, handled, retval, exception);
}

JSCValue* CallAccessor(GPtrArray* arguments, Binding* binding) {
  JSCContext* js = binding->context->Js();
  if (!js) return nullptr;
  CurrentScope scope(binding->context);
  CefRefPtr<CefV8Value> receiver = Argument(*binding, arguments, 0);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  bool handled = false;
  if (binding->side == AccessorSide::Get) {
    handled = binding->accessor->Get(binding->name, receiver, retval, exception);
  } else {
    CefRefPtr<CefV8Value> value = Argument(*binding, arguments, 1);
    if (!value) value = CefV8Value::CreateUndefined();
    handled = binding->accessor->Set(binding->name, receiver, value, exception);
    retval = nullptr;
  }
  return Answer(js, handled, retval, exception);
}

JSCValue* NewFunction(Binding* binding, GCallback callback) {
  JSCContext* js = binding->context->Js();
  const std::string name = binding->name.ToString();
  return jsc_value_new_function_variadic(js, name.c_str(), callback, binding, DeleteBinding, JSC_TYPE_VALUE);
}

}  // namespace

JSCValue* NewNativeFunction(const std::shared_ptr<ContextState>& context, const std::string& name,
                            CefRefPtr<CefV8Handler> handler) {
  return NewFunction(new Binding{context, name, std::move(handler), nullptr}, G_CALLBACK(CallHandler));
}

JSCValue* NewAccessorFunction(const std::shared_ptr<ContextState>& context, const std::string& name,
                              CefRefPtr<CefV8Accessor> accessor, AccessorSide side) {
  return NewFunction(new Binding{context, name, nullptr, std::move(accessor), side}, G_CALLBACK(CallAccessor));
}

}  // namespace cef_internal
