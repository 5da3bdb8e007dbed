/*
 * Wraps script values of JavaScriptCore for the framework, with creators, type tests, getters,
 * property access and function calls. Each value is held through its ContextState, which hands out
 * the HeldValue whose `value` turns null once the context is released, so every method checks it
 * before use. Creators use the entered context (ContextState::Top) and record the JSType they
 * know. Reference counting is split between a plain counter on TID_RENDERER and an atomic word for
 * other threads; FoldCounts, run through FoldTask when needed, merges the two.
 */
#include "cef/render/cef_v8_value.h"

#include <algorithm>
#include <cmath>

#include "cef/cef_task.h"
#include "cef/render/cef_v8_context.h"
#include "cef/render/native_function.h"
#include "cef/render/v8_context_state.h"

using cef_internal::ContextState;

namespace {

// The entered context, when it can make values.
ContextState* MakingContext() {
  ContextState* context = ContextState::Top();
  return context && context->IsValid() ? context : nullptr;
}

// `type`: the JSType of what `make` makes, so that it is never asked for.
template <class Make>
CefRefPtr<CefV8Value> Create(JSType type, Make make) {
  // Null when no entered, valid context exists; the known type is stored so Type() never has to
  // ask the engine for it.
  ContextState* context = MakingContext();
  return context ? CefV8Value::AdoptIn(context, make(context->Ctx()), type) : nullptr;
}

// `value` is a number.
bool IsWhole(JSContextRef ctx, JSValueRef value, double low, double high) {
  // Finite, integral and inside [low, high]: 2.5, NaN and Infinity fail, and 3000000000 passes for
  // the unsigned range but not for the signed one.
  const double number = JSValueToNumber(ctx, value, nullptr);
  return std::isfinite(number) && number == std::trunc(number) && number >= low && number <= high;
}

// A property name, as a script string.
class Key {
 public:
  // Owns the string and releases it once in the destructor; copying is deleted so no second
  // release can happen.
  explicit Key(const char* name) : text_(cef_internal::NewJSString(name)) {}
  ~Key() { JSStringRelease(text_); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  operator JSStringRef() const { return text_; }

 private:
  JSStringRef text_;
};

// Callers check IsObject (or IsFunction) first, so the cast only ever sees object values.
JSObjectRef AsObject(JSValueRef value) { return const_cast<JSObjectRef>(value); }

}  // namespace

// The context keeps the value alive until the destructor's Drop; the header's note on context_
// makes the pointer outlive every value.
CefV8Value::CefV8Value(ContextState* context, JSValueRef value) : context_(context), held_(context->Hold(value)) {}

CefV8Value::~CefV8Value() { context_->Drop(held_); }

CefRefPtr<CefV8Value> CefV8Value::Adopt(const std::shared_ptr<ContextState>& context, JSValueRef value) {
  return AdoptIn(context.get(), value);
}

CefRefPtr<CefV8Value> CefV8Value::AdoptIn(ContextState* context, JSValueRef value, int type) {
  // A null engine value makes no CefV8Value, so every value made here holds something when it is
  // made.
  if (!value) return nullptr;
  auto* made = new CefV8Value(context, value);
  // The type is recorded only when the hold kept a value; an invalid value keeps -1.
  if (made->held_->value) made->held_->type = static_cast<signed char>(type);
  return made;
}

// Asks TID_RENDERER for the fold of a value's counts; holds no reference
// (that would count too): the value waits for it (kFoldAsked).
class FoldTask : public CefTask {
 public:
  explicit FoldTask(const CefV8Value* value) : value_(value) {}
  void Execute() override { value_->FoldCounts(); }

 private:
  const CefV8Value* value_;
  IMPLEMENT_REFCOUNTING(FoldTask);
};

namespace {
// Layout of `shared_`: bit 0 kFolded, bit 1 kFoldAsked, and the count in the bits above, in steps
// of kCountUnit.
constexpr int kFolded = 1;
constexpr int kFoldAsked = 2;
constexpr int kCountUnit = 4;
// The references of a word (arithmetic shift: a count below zero stays so).
int CountOf(int word) { return word >> 2; }
}  // namespace

void CefV8Value::AddRef() const {
  // Before the fold the renderer counts in `biased_` without atomics; after it, the renderer
  // counts in the word like every other thread.
  if (cef_internal::OnRendererThread() && !folded_) {
    ++biased_;
    return;
  }
  // folded_ is the renderer's to read; elsewhere the word always counts.
  shared_.fetch_add(kCountUnit, std::memory_order_relaxed);
}

bool CefV8Value::Release() const {
  if (cef_internal::OnRendererThread() && !folded_) {
    // Still held on the renderer: nothing else needs checking.
    if (--biased_ > 0) return false;
    // The renderer holds no more. An empty word: no other thread holds one
    // either (nor can take one), so none touches the value any more.
    if (shared_.load(std::memory_order_acquire) == 0) {
      // Word 0 means no other thread's reference was ever left standing and no fold was asked.
      delete this;
      return true;
    }
    // Every reference left is counted in the word.
    folded_ = true;
    // From here on every thread, this one included, counts in the word.
    const int word = shared_.fetch_or(kFolded, std::memory_order_acq_rel);
    // A word with kFoldAsked stays: the posted FoldTask sees folded_ set, adds nothing, clears the
    // flag and deletes the value when the count is 0.
    if (CountOf(word) == 0 && !(word & kFoldAsked)) {
      delete this;
      return true;
    }
    return false;
  }
  // Subtracting kCountUnit never changes the two flag bits, so kFolded and an earlier kFoldAsked
  // survive the loop.
  int word = shared_.load(std::memory_order_relaxed);
  int next = 0;
  do {
    next = word - kCountUnit;
    // Below zero before the fold: this thread dropped a reference counted on
    // the renderer, whose count may now never reach zero; ask for the fold
    // once. Until it is done the value stays.
    if (!(next & kFolded) && CountOf(next) < 0) next |= kFoldAsked;
  } while (!shared_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed));
  // Only the thread whose exchange first set kFoldAsked posts the task, so at most one FoldTask is
  // pending.
  if ((next & kFoldAsked) && !(word & kFoldAsked)) {
    // When no task can be posted the web process is ending: the value stays.
    CefPostTask(TID_RENDERER, new FoldTask(this));
    return false;
  }
  // Deletion needs the fold done, no fold pending and the count at zero; before the fold the
  // renderer's count can still hold references.
  if ((next & kFolded) && !(next & kFoldAsked) && CountOf(next) == 0) {
    delete this;
    return true;
  }
  return false;
}

void CefV8Value::FoldCounts() const {
  int word = shared_.load(std::memory_order_relaxed);
  int next = 0;
  // Worked case: the renderer counts 2 (`biased_` 2), another thread drops one of them, so the
  // word is -4 with kFoldAsked, that is -2. The fold gives ((-2 + 2*4) | 1) & ~2 = 5, a count of 1
  // with kFolded.
  const int biased = folded_ ? 0 : biased_;
  do {
    next = ((word + biased * kCountUnit) | kFolded) & ~kFoldAsked;
  } while (!shared_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed));
  folded_ = true;
  biased_ = 0;
  // A count of 0 here means the last reference went while the fold was pending.
  if (CountOf(next) == 0) delete this;
}

bool CefV8Value::HasOneRef() const {
  const int word = shared_.load(std::memory_order_acquire);
  // Before the fold the true count is the renderer's plus the word's; a negative word count
  // offsets renderer references dropped elsewhere.
  if (cef_internal::OnRendererThread() && !folded_) return biased_ + CountOf(word) == 1;
  return (word & kFolded) && CountOf(word) == 1;
}

JSValueRef CefV8Value::Value() const { return held_->value; }

JSContextRef CefV8Value::Ctx() const { return held_->value ? context_->Ctx() : nullptr; }

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return Create(kJSTypeUndefined, JSValueMakeUndefined); }
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  return Create(kJSTypeNumber, [value](JSContextRef ctx) { return JSValueMakeNumber(ctx, value); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return Create(kJSTypeString, [&value](JSContextRef ctx) {
    JSStringRef text = cef_internal::NewJSString(value);
    JSValueRef string = JSValueMakeString(ctx, text);
    JSStringRelease(text);
    return string;
  });
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  CefRefPtr<CefV8Value> object =
      Create(kJSTypeObject, [](JSContextRef ctx) -> JSValueRef { return JSObjectMake(ctx, nullptr, nullptr); });
  if (object) object->accessor_ = std::move(accessor);
  return object;
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  CefRefPtr<CefV8Value> array =
      Create(kJSTypeObject, [](JSContextRef ctx) -> JSValueRef { return JSObjectMakeArray(ctx, 0, nullptr, nullptr); });
  // Only the length is set, so an array of length 3 has 3 holes and no elements; zero or a
  // negative length leaves it empty.
  if (array && length > 0) {
    JSContextRef ctx = array->Ctx();
    JSObjectSetProperty(ctx, AsObject(array->Value()), Key("length"), JSValueMakeNumber(ctx, length),
                        kJSPropertyAttributeNone, nullptr);
  }
  return array;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  ContextState* making = MakingContext();
  if (!making || !handler) return nullptr;
  // The native function keeps a shared owner of the context, which the raw top-of-stack pointer
  // cannot give.
  const std::shared_ptr<ContextState> context = making->shared_from_this();
  const std::string text = name.ToString();
  JSObjectRef native = cef_internal::NewNativeFunction(context, text, std::move(handler));
  return AdoptIn(context.get(), context->WrapNative(native, text.c_str()), kJSTypeObject);
}

bool CefV8Value::IsValid() const { return held_->value != nullptr; }
int CefV8Value::Type() const {
  JSContextRef ctx = Ctx();
  if (!ctx) return -1;
  // The type is asked of the engine once and cached in the shared HeldValue, so every value over
  // the same hold sees it.
  if (held_->type < 0) held_->type = static_cast<signed char>(JSValueGetType(ctx, Value()));
  return held_->type;
}

bool CefV8Value::IsUndefined() const { return Type() == kJSTypeUndefined; }
bool CefV8Value::IsNull() const { return Type() == kJSTypeNull; }
bool CefV8Value::IsBool() const { return Type() == kJSTypeBoolean; }
// A number can be both: 5 is Int and UInt, -1 only Int, 3000000000 only UInt.
bool CefV8Value::IsInt() const { return IsDouble() && IsWhole(Ctx(), Value(), INT32_MIN, INT32_MAX); }
bool CefV8Value::IsUInt() const { return IsDouble() && IsWhole(Ctx(), Value(), 0, UINT32_MAX); }
bool CefV8Value::IsDouble() const { return Type() == kJSTypeNumber; }
bool CefV8Value::IsString() const { return Type() == kJSTypeString; }
bool CefV8Value::IsObject() const { return Type() == kJSTypeObject; }
bool CefV8Value::IsArray() const { return Ctx() && JSValueIsArray(Ctx(), Value()); }

bool CefV8Value::IsFunction() const { return IsObject() && JSObjectIsFunction(Ctx(), AsObject(Value())); }

bool CefV8Value::IsSame(CefRefPtr<CefV8Value> that) const {
  // Objects compare by identity; other values by their kind and content.
  if (!that || !Value() || !that->Value()) return false;
  if (Value() == that->Value()) return true;
  // An object and a primitive never match, and two distinct objects never match.
  if (IsObject() || that->IsObject()) return false;
  // Numbers compare as doubles: 0 and -0 match, while two separately held NaN values never do.
  if (IsDouble() && that->IsDouble()) return GetDoubleValue() == that->GetDoubleValue();
  if (IsBool() && that->IsBool()) return GetBoolValue() == that->GetBoolValue();
  if (IsString() && that->IsString()) return GetStringValue() == that->GetStringValue();
  return (IsNull() && that->IsNull()) || (IsUndefined() && that->IsUndefined());
}

bool CefV8Value::GetBoolValue() const { return IsBool() && JSValueToBoolean(Ctx(), Value()); }

int32_t CefV8Value::GetIntValue() const {
  if (!IsInt() && !IsUInt()) return 0;
  // A whole number of either range; those above the signed range wrap.
  const double number = JSValueToNumber(Ctx(), Value(), nullptr);
  // Values above INT32_MAX go through uint32_t, so 3000000000 reads as -1294967296; negative ones
  // convert directly.
  return number < 0 ? static_cast<int32_t>(number) : static_cast<int32_t>(static_cast<uint32_t>(number));
}

uint32_t CefV8Value::GetUIntValue() const {
  // The detour through int64_t makes -1 read as 4294967295 instead of an out-of-range conversion.
  return IsInt() || IsUInt() ? static_cast<uint32_t>(static_cast<int64_t>(JSValueToNumber(Ctx(), Value(), nullptr)))
                             : 0;
}

double CefV8Value::GetDoubleValue() const { return IsDouble() ? JSValueToNumber(Ctx(), Value(), nullptr) : 0.0; }

CefString CefV8Value::GetStringValue() const {
  if (!IsString()) return CefString();
  JSStringRef text = JSValueToStringCopy(Ctx(), Value(), nullptr);
  if (!text) return CefString();
  CefString result = cef_internal::ToCefString(text);
  JSStringRelease(text);
  return result;
}

std::string CefV8Value::GetStringUtf8() const {
  if (!IsString()) return {};
  JSStringRef text = JSValueToStringCopy(Ctx(), Value(), nullptr);
  if (!text) return {};
  std::string result = cef_internal::ToUtf8(text);
  JSStringRelease(text);
  return result;
}

bool CefV8Value::HasValue(const CefString& key) const {
  return IsObject() && JSObjectHasProperty(Ctx(), AsObject(Value()), cef_internal::PropertyName(key));
}

bool CefV8Value::HasValue(int index) const {
  // The index is looked up by its decimal name, so 2 looks for the property "2".
  return IsObject() && index >= 0 && JSObjectHasProperty(Ctx(), AsObject(Value()), Key(std::to_string(index).c_str()));
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString& key) const {
  if (!IsObject()) return nullptr;
  // A getter that throws reads as undefined; what it threw is the page's.
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(Ctx(), AsObject(Value()), cef_internal::PropertyName(key), &exception);
  if (!exception) return AdoptIn(context_, value);
  // Noted as pending on the context; ExecuteFunctionWithContext clears it before its next call.
  cef_internal::ValueScope::NotePending(context_, exception);
  return AdoptIn(context_, JSValueMakeUndefined(Ctx()), kJSTypeUndefined);
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(int index) const {
  if (!IsObject() || index < 0) return nullptr;
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetPropertyAtIndex(Ctx(), AsObject(Value()), static_cast<unsigned>(index), &exception);
  if (!exception) return AdoptIn(context_, value);
  cef_internal::ValueScope::NotePending(context_, exception);
  return AdoptIn(context_, JSValueMakeUndefined(Ctx()), kJSTypeUndefined);
}

bool CefV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) {
  if (!IsObject() || !value || !value->IsValid()) return false;
  // A plain set runs setters and the prototype chain and can throw; any other attribute defines an
  // own data property instead.
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
    JSValueRef exception = nullptr;
    JSObjectSetProperty(Ctx(), AsObject(Value()), cef_internal::PropertyName(key), value->Value(),
                        kJSPropertyAttributeNone, &exception);
    return !exception;
  }
  // Each attribute bit clears one flag: READONLY alone gives writable false, enumerable true,
  // configurable true.
  return context_->DefineData(
      AsObject(Value()), key.ToString().c_str(), value->Value(), !(attribute & V8_PROPERTY_ATTRIBUTE_READONLY),
      !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM), !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE));
}

bool CefV8Value::SetValue(const char* key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) {
  // Attributes other than NONE, and any key for which no name comes back, take the CefString
  // overload above.
  JSStringRef name = attribute == V8_PROPERTY_ATTRIBUTE_NONE ? cef_internal::AsciiPropertyName(key) : nullptr;
  if (!name) return SetValue(CefString(key), std::move(value), attribute);
  if (!IsObject() || !value || !value->IsValid()) return false;
  JSValueRef exception = nullptr;
  JSObjectSetProperty(Ctx(), AsObject(Value()), name, value->Value(), kJSPropertyAttributeNone, &exception);
  return !exception;
}

bool CefV8Value::SetString(const char* key, const std::string& text) {
  JSStringRef name = cef_internal::AsciiPropertyName(key);
  if (!name || !IsObject()) return false;
  // ASCII text reads the same in every form; anything else is converted as
  // CreateString converts it (invalid UTF-8 and unpaired surrogates make "").
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return c > 0; });
  JSStringRef string = ascii ? JSStringCreateWithUTF8CString(text.c_str()) : cef_internal::NewJSString(CefString(text));
  JSContextRef ctx = Ctx();
  JSValueRef exception = nullptr;
  JSObjectSetProperty(ctx, AsObject(Value()), name, JSValueMakeString(ctx, string), kJSPropertyAttributeNone,
                      &exception);
  JSStringRelease(string);
  return !exception;
}

bool CefV8Value::SetValue(int index, CefRefPtr<CefV8Value> value) {
  if (!IsObject() || index < 0 || !value || !value->IsValid()) return false;
  JSValueRef exception = nullptr;
  JSObjectSetPropertyAtIndex(Ctx(), AsObject(Value()), static_cast<unsigned>(index), value->Value(), &exception);
  return !exception;
}

bool CefV8Value::SetValue(const CefString& key, AccessControl, PropertyAttribute attribute) {
  if (!IsObject() || !accessor_) return false;
  const std::string name = key.ToString();
  const std::shared_ptr<ContextState> context = context_->shared_from_this();
  // Both a getter and a setter are always made over the same accessor, whatever the access control
  // setting.
  JSObjectRef getter = cef_internal::NewAccessorFunction(context, name, accessor_, cef_internal::AccessorSide::Get);
  JSObjectRef setter = cef_internal::NewAccessorFunction(context, name, accessor_, cef_internal::AccessorSide::Set);
  // Only DONTENUM and DONTDELETE are passed on; the READONLY bit has no effect on an accessor
  // property.
  return context_->DefineAccessor(AsObject(Value()), name.c_str(), getter, setter,
                                  !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM),
                                  !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE));
}

bool CefV8Value::GetKeys(std::vector<CefString>& keys) const {
  if (!IsObject()) return false;
  JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(Ctx(), AsObject(Value()));
  const size_t count = JSPropertyNameArrayGetCount(names);
  // Names are appended: entries already in `keys` are kept, not cleared.
  for (size_t i = 0; i < count; ++i)
    keys.push_back(cef_internal::ToCefString(JSPropertyNameArrayGetNameAtIndex(names, i)));
  JSPropertyNameArrayRelease(names);
  return true;
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) {
  // Runs in the context the function value belongs to, through a fresh CefV8Context over its
  // state.
  return ExecuteFunctionWithContext(new CefV8Context(context_->shared_from_this()), std::move(object), arguments);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList& arguments) {
  // A gone context (or a value of one) is not called: its page has left.
  if (!IsFunction() || !context || !context->IsValid()) return nullptr;
  if (object && !object->IsObject()) return nullptr;
  std::vector<JSValueRef> parameters;
  parameters.reserve(arguments.size());
  for (const CefRefPtr<CefV8Value>& argument : arguments) {
    // A single null or invalid argument cancels the whole call before any script runs.
    if (!argument || !argument->IsValid()) return nullptr;
    parameters.push_back(argument->Value());
  }
  const std::shared_ptr<ContextState>& state = context->State();
  // Calling script settles what was pending: the call reports its own.
  cef_internal::ValueScope::ClearPending(state.get());
  // Pushed so creators and natives run by the called script see this context as the entered one;
  // the Pop below undoes it on every path.
  ContextState::Push(state);
  JSValueRef exception = nullptr;
  // No receiver: the global object.
  JSValueRef result =
      JSObjectCallAsFunction(state->Ctx(), AsObject(Value()), object ? AsObject(object->Value()) : nullptr,
                             parameters.size(), parameters.data(), &exception);
  ContextState::Pop();
  // The call may have ended its own context (a navigation from script).
  if (!state->IsValid() || exception) return nullptr;
  return Adopt(state, result);
}
