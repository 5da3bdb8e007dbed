#include "cef/render/cef_v8_value.h"

#include <cmath>

#include "cef/render/cef_v8_context.h"
#include "cef/render/native_function.h"
#include "cef/render/v8_context_state.h"

using cef_internal::ContextState;

namespace {

// The entered context, when it can make values.
std::shared_ptr<ContextState> MakingContext() {
  std::shared_ptr<ContextState> context = ContextState::Current();
  return context && context->IsValid() ? context : nullptr;
}

template <class Make>
CefRefPtr<CefV8Value> Create(Make make) {
  std::shared_ptr<ContextState> context = MakingContext();
  return context ? CefV8Value::Adopt(context, make(context->Js())) : nullptr;
}

bool IsWhole(JSCValue* js, double low, double high) {
  if (!js || !jsc_value_is_number(js)) return false;
  const double value = jsc_value_to_double(js);
  return std::isfinite(value) && value == std::trunc(value) && value >= low && value <= high;
}

// A string value's text; null for other types.
gchar* StringOf(JSCValue* js) { return js && jsc_value_is_string(js) ? jsc_value_to_string(js) : nullptr; }

}  // namespace

CefV8Value::CefV8Value(std::shared_ptr<ContextState> context, JSCValue* js)
    : context_(std::move(context)), held_(context_->Hold(js)) {}

CefV8Value::~CefV8Value() { context_->Drop(held_); }

CefRefPtr<CefV8Value> CefV8Value::Adopt(const std::shared_ptr<ContextState>& context, JSCValue* js) {
  if (!js) return nullptr;
  return new CefV8Value(context, js);
}

JSCValue* CefV8Value::Js() const { return held_->js; }

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return Create(jsc_value_new_undefined); }
CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return Create(jsc_value_new_null); }

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return Create([value](JSCContext* js) { return jsc_value_new_boolean(js, value); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  return Create([value](JSCContext* js) { return jsc_value_new_number(js, value); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  return Create([value](JSCContext* js) { return jsc_value_new_number(js, value); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return Create([value](JSCContext* js) { return jsc_value_new_number(js, value); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  const std::string text = value.ToString();
  return Create([&text](JSCContext* js) { return jsc_value_new_string(js, text.c_str()); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  CefRefPtr<CefV8Value> object =
      Create([](JSCContext* js) { return jsc_value_new_object(js, nullptr, nullptr); });
  if (object) object->accessor_ = std::move(accessor);
  return object;
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  CefRefPtr<CefV8Value> array =
      Create([](JSCContext* js) { return jsc_value_new_array(js, G_TYPE_NONE); });
  if (array && length > 0) {
    JSCValue* size = jsc_value_new_number(array->context_->Js(), length);
    jsc_value_object_set_property(array->Js(), "length", size);
    g_object_unref(size);
  }
  return array;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  std::shared_ptr<ContextState> context = MakingContext();
  if (!context || !handler) return nullptr;
  const std::string text = name.ToString();
  JSCValue* native = cef_internal::NewNativeFunction(context, text, std::move(handler));
  JSCValue* function = context->WrapNative(native, text.c_str());
  g_object_unref(native);
  return Adopt(context, function);
}

bool CefV8Value::IsValid() const { return held_->js != nullptr; }
bool CefV8Value::IsUndefined() const { return Js() && jsc_value_is_undefined(Js()); }
bool CefV8Value::IsNull() const { return Js() && jsc_value_is_null(Js()); }
bool CefV8Value::IsBool() const { return Js() && jsc_value_is_boolean(Js()); }
bool CefV8Value::IsInt() const { return IsWhole(Js(), INT32_MIN, INT32_MAX); }
bool CefV8Value::IsUInt() const { return IsWhole(Js(), 0, UINT32_MAX); }
bool CefV8Value::IsDouble() const { return Js() && jsc_value_is_number(Js()); }
bool CefV8Value::IsString() const { return Js() && jsc_value_is_string(Js()); }
bool CefV8Value::IsObject() const { return Js() && jsc_value_is_object(Js()); }
bool CefV8Value::IsArray() const { return Js() && jsc_value_is_array(Js()); }
bool CefV8Value::IsFunction() const { return Js() && jsc_value_is_function(Js()); }

bool CefV8Value::IsSame(CefRefPtr<CefV8Value> that) const {
  // The GLib API keeps one wrapper per script object, so objects compare by
  // wrapper; other values by their kind and content.
  if (!that || !Js() || !that->Js()) return false;
  if (Js() == that->Js()) return true;
  if (IsObject() || that->IsObject()) return false;
  if (IsDouble() && that->IsDouble()) return GetDoubleValue() == that->GetDoubleValue();
  if (IsBool() && that->IsBool()) return GetBoolValue() == that->GetBoolValue();
  if (IsString() && that->IsString()) return GetStringValue() == that->GetStringValue();
  return (IsNull() && that->IsNull()) || (IsUndefined() && that->IsUndefined());
}

bool CefV8Value::GetBoolValue() const { return IsBool() && jsc_value_to_boolean(Js()); }
int32_t CefV8Value::GetIntValue() const { return IsInt() || IsUInt() ? jsc_value_to_int32(Js()) : 0; }

uint32_t CefV8Value::GetUIntValue() const {
  return IsInt() || IsUInt() ? static_cast<uint32_t>(static_cast<int64_t>(jsc_value_to_double(Js()))) : 0;
}

double CefV8Value::GetDoubleValue() const { return IsDouble() ? jsc_value_to_double(Js()) : 0.0; }

CefString CefV8Value::GetStringValue() const {
  gchar* text = StringOf(Js());
  CefString result(text ? text : "");
  g_free(text);
  return result;
}

bool CefV8Value::HasValue(const CefString& key) const {
  return IsObject() && jsc_value_object_has_property(Js(), key.ToString().c_str());
}

bool CefV8Value::HasValue(int index) const {
  return IsObject() && index >= 0 && jsc_value_object_has_property(Js(), std::to_string(index).c_str());
}

bool CefV8Value::DeleteValue(const CefString& key) {
  return IsObject() && jsc_value_object_delete_property(Js(), key.ToString().c_str());
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString& key) const {
  if (!IsObject()) return nullptr;
  return Adopt(context_, jsc_value_object_get_property(Js(), key.ToString().c_str()));
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(int index) const {
  if (!IsObject() || index < 0) return nullptr;
  return Adopt(context_, jsc_value_object_get_property_at_index(Js(), static_cast<guint>(index)));
}

bool CefV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) {
  if (!IsObject() || !value || !value->IsValid()) return false;
  const std::string name = key.ToString();
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
    jsc_value_object_set_property(Js(), name.c_str(), value->Js());
  } else {
    int flags = 0;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
    jsc_value_object_define_property_data(Js(), name.c_str(), static_cast<JSCValuePropertyFlags>(flags),
                                          value->Js());
  }
  return cef_internal::TakeException(context_->Js()).empty();
}

bool CefV8Value::SetValue(int index, CefRefPtr<CefV8Value> value) {
  if (!IsObject() || index < 0 || !value || !value->IsValid()) return false;
  jsc_value_object_set_property_at_index(Js(), static_cast<guint>(index), value->Js());
  return cef_internal::TakeException(context_->Js()).empty();
}

bool CefV8Value::SetValue(const CefString& key, AccessControl, PropertyAttribute attribute) {
  if (!IsObject() || !accessor_) return false;
  const std::string name = key.ToString();
  JSCValue* getter = cef_internal::NewAccessorFunction(context_, name, accessor_, cef_internal::AccessorSide::Get);
  JSCValue* setter = cef_internal::NewAccessorFunction(context_, name, accessor_, cef_internal::AccessorSide::Set);
  context_->DefineAccessor(Js(), name.c_str(), getter, setter, !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM),
                           !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE));
  g_object_unref(setter);
  g_object_unref(getter);
  return cef_internal::TakeException(context_->Js()).empty();
}

bool CefV8Value::GetKeys(std::vector<CefString>& keys) const {
  if (!IsObject()) return false;
  gchar** names = jsc_value_object_enumerate_properties(Js());
  for (gchar** name = names; name && *name; ++name) keys.emplace_back(*name);
  g_strfreev(names);
  return true;
}

int CefV8Value::GetArrayLength() const {
  if (!IsArray()) return 0;
  JSCValue* length = jsc_value_object_get_property(Js(), "length");
  const int result = jsc_value_to_int32(length);
  g_object_unref(length);
  return result;
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) {
  return ExecuteFunctionWithContext(new CefV8Context(context_), std::move(object), arguments);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList& arguments) {
  // A gone context (or a value of one) is not called: its page has left.
  if (!IsFunction() || !context || !context->IsValid()) return nullptr;
  if (object && !object->IsObject()) return nullptr;
  std::vector<JSCValue*> parameters;
  parameters.reserve(arguments.size());
  for (const CefRefPtr<CefV8Value>& argument : arguments) {
    if (!argument || !argument->IsValid()) return nullptr;
    parameters.push_back(argument->Js());
  }
  const std::shared_ptr<ContextState>& state = context->State();
  ContextState::Push(state);
  JSCValue* result = nullptr;
  if (object) {
    GPtrArray* list = g_ptr_array_new();
    for (JSCValue* parameter : parameters) g_ptr_array_add(list, parameter);
    result = state->CallWithReceiver(Js(), object->Js(), list);
    g_ptr_array_unref(list);
  } else {
    result = jsc_value_function_callv(Js(), static_cast<guint>(parameters.size()), parameters.data());
  }
  ContextState::Pop();
  JSCContext* js = state->Js();
  // The call may have ended its own context (a navigation from script).
  if (!js || !cef_internal::TakeException(js).empty()) {
    g_clear_object(&result);
    return nullptr;
  }
  return Adopt(state, result);
}
