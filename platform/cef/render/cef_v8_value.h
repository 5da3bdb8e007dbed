#pragma once
// A script value of the web process (over JavaScriptCore) with the
// framework's semantics. Creators answer null outside an entered, valid
// context. A value belongs to the context it was made or seen in; once that
// context is released (its document went) the value is invalid and every
// operation answers its empty result. Used on TID_RENDERER; a reference may
// be taken and dropped on any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cef/cef_types.h"
#include "cef/render/cef_v8_accessor.h"
#include "cef/render/cef_v8_handler.h"

class CefV8Context;
namespace cef_internal {
class ContextState;
struct HeldValue;
}  // namespace cef_internal
typedef const struct OpaqueJSContext* JSContextRef;
typedef const struct OpaqueJSValue* JSValueRef;

class CefV8Value final : public CefBaseRefCounted {
 public:
  using AccessControl = cef_v8_accesscontrol_t;
  using PropertyAttribute = cef_v8_propertyattribute_t;

  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateInt(int32_t value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

  bool IsValid() const;
  bool IsUndefined() const;
  bool IsNull() const;
  bool IsBool() const;
  bool IsInt() const;     // a whole number in the 32-bit signed range
  bool IsUInt() const;    // a whole number in the 32-bit unsigned range
  bool IsDouble() const;  // any number
  bool IsString() const;
  bool IsObject() const;  // also arrays and functions; not null
  bool IsArray() const;
  bool IsFunction() const;
  bool IsSame(CefRefPtr<CefV8Value> that) const;

  // Of another type: false, 0, 0.0 or "".
  bool GetBoolValue() const;
  int32_t GetIntValue() const;
  uint32_t GetUIntValue() const;
  double GetDoubleValue() const;
  CefString GetStringValue() const;
  // The same text as UTF-8, made from the script's text without a wide
  // copy between (a page's argument may be many megabytes).
  std::string GetStringUtf8() const;

  // Objects: properties keep the order they were first set in.
  bool HasValue(const CefString& key) const;
  bool HasValue(int index) const;
  CefRefPtr<CefV8Value> GetValue(const CefString& key) const;
  CefRefPtr<CefV8Value> GetValue(int index) const;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute);
  // The same for a UTF-8 key (most keys are literals): an ASCII key is looked
  // up as it is, without a wide string made for it.
  bool SetValue(const char* key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute);
  bool SetValue(int index, CefRefPtr<CefV8Value> value);
  // Sets `key` (as SetValue with V8_PROPERTY_ATTRIBUTE_NONE) to the string
  // CreateString would make of UTF-8 `text`, with no value object between:
  // the answers of page calls are objects of a few such strings.
  bool SetString(const char* key, const std::string& text);
  // An accessor property; only on the value CreateObject made with an accessor.
  bool SetValue(const CefString& key, AccessControl settings, PropertyAttribute attribute);
  bool GetKeys(std::vector<CefString>& keys) const;

  // Functions: null when the call threw or the context is gone. A null
  // `object` calls with the global object as receiver.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments);
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments);

  // The layer's own: holds `value`, seen in `context`; null for no value.
  static CefRefPtr<CefV8Value> Adopt(const std::shared_ptr<cef_internal::ContextState>& context, JSValueRef value);
  // The same with the value's JSType when known (-1: asked when needed).
  static CefRefPtr<CefV8Value> AdoptIn(cef_internal::ContextState* context, JSValueRef value, int type = -1);
  // Null once the context went.
  JSValueRef Value() const;

  // Reference counting biased towards TID_RENDERER, where values are made
  // and nearly always let go, several per native call: references taken and
  // dropped there are counted in a plain integer; other threads count in an
  // atomic word. The renderer folds its count into the word when its own
  // count reaches zero, or when another thread dropped a reference the
  // renderer counted (the word then goes below zero and a task asks for the
  // fold); from the fold on every thread counts in the word.
  void AddRef() const override;
  bool Release() const override;
  bool HasOneRef() const override;

 private:
  CefV8Value(cef_internal::ContextState* context, JSValueRef value);
  // The context to use the value in, null when it cannot be.
  JSContextRef Ctx() const;
  // The value's JSType, -1 when it is invalid.
  int Type() const;
  ~CefV8Value() override;
  // The fold of the renderer's count into the word; TID_RENDERER.
  void FoldCounts() const;
  friend class FoldTask;

  // Lives while any of its values does (ContextState::Hold).
  cef_internal::ContextState* context_;
  cef_internal::HeldValue* held_;
  CefRefPtr<CefV8Accessor> accessor_;
  // The renderer's references until the fold; TID_RENDERER only.
  mutable int biased_ = 0;
  mutable bool folded_ = false;
  // Other threads' references (all of them after the fold) times kCountUnit,
  // with kFolded and kFoldAsked; below zero while the renderer's count holds
  // references dropped elsewhere.
  mutable std::atomic<int> shared_{0};
};
