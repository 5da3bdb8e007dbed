#include "cef/render/v8_context_state.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "cef/cef_task.h"

namespace cef_internal {

namespace {

// An entered context; `held` is empty when the one who entered it holds it.
struct Entered {
  ContextState* state;
  std::shared_ptr<ContextState> held;
};
// Other threads' stacks of entered contexts (no script value can be made on
// them, but the stack answers there as on the renderer).
thread_local std::vector<Entered> t_entered;
// What follows is used on TID_RENDERER alone, where native calls run and
// values are made and dropped: plain globals, as a thread-local costs a
// call in a library that is loaded at run time.
ValueScope* g_scope = nullptr;   // the innermost running native call's
std::vector<Entered> g_entered;  // the renderer's stack of entered contexts

std::vector<Entered>& EnteredStack() { return OnRendererThread() ? g_entered : t_entered; }

class DropTask : public CefTask {
 public:
  DropTask(std::shared_ptr<ContextState> state, HeldValue* held) : state_(std::move(state)), held_(held) {}
  // Not run (the web process is ending): the entry stays in its context's
  // list, which still refers to it, and goes with the process.
  void Execute() override { state_->Drop(held_); }

 private:
  std::shared_ptr<ContextState> state_;
  HeldValue* held_;
  IMPLEMENT_REFCOUNTING(DropTask);
};

// Entries of values are many and short-lived (several per native call):
// they are reused. Made when the library loads (no guard to test per
// value) and never destroyed.
std::vector<HeldValue*>& g_spare = *new std::vector<HeldValue*>();
std::vector<HeldValue*>& Spare() { return g_spare; }
constexpr std::size_t kSpareEntries = 64;

HeldValue* NewHeld() {
  std::vector<HeldValue*>& spare = Spare();
  if (spare.empty()) return new HeldValue;
  HeldValue* held = spare.back();
  spare.pop_back();
  *held = HeldValue();
  return held;
}

void FreeHeld(HeldValue* held) {
  std::vector<HeldValue*>& spare = Spare();
  if (spare.size() < kSpareEntries) {
    spare.push_back(held);
  } else {
    delete held;
  }
}

enum Helpers { kWrapNative, kDefineAccessor, kDefineData };

// Small script helpers for what the C API has no call for: natives that
// see their receiver, accessors, and data properties defined with their
// attributes whether or not the property was there.
constexpr const char* kHelperCode[] = {
    "(function(n,name){var f=function(){return n(this,...arguments)};"
    "Object.defineProperty(f,'name',{value:name});return f})",
    "(function(o,k,g,s,e,c){Object.defineProperty(o,k,{get:function(){return g(this)},"
    "set:function(v){s(this,v)},enumerable:e,configurable:c})})",
    "(function(o,k,v,w,e,c){Object.defineProperty(o,k,{value:v,writable:w,enumerable:e,configurable:c})})",
};

}  // namespace

ContextState::ContextState(JSCContext* js, JSGlobalContextRef global, CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame)
    : js_(JSC_CONTEXT(g_object_ref(js))),
      global_(JSGlobalContextRetain(global)),
      browser_(std::move(browser)),
      frame_(std::move(frame)) {
  values_.previous = values_.next = &values_;
  if (!g_rendererThreadPointer.load(std::memory_order_acquire) && CefCurrentlyOn(TID_RENDERER)) {
    g_rendererThreadPointer.store(__builtin_thread_pointer(), std::memory_order_release);
  }
}

ContextState::~ContextState() { Release(); }

JSCContext* ContextState::Js() const {
  CEF_REQUIRE_RENDERER_THREAD();
  return js_;
}

JSContextRef ContextState::Ctx() const {
  if (!OnRendererThread()) cef_internal::WrongThread("TID_RENDERER", __func__);
  return js_ ? global_ : nullptr;
}

ValueScope::ValueScope(ContextState* context) : context_(context), outer_(g_scope) { g_scope = this; }

ValueScope::~ValueScope() {
  g_scope = outer_;
  for (int i = 0; i < count_; ++i) {
    HeldValue* held = held_[i];
    if (held->dropped) {
      FreeHeld(held);
      continue;
    }
    held->borrowed = false;
    // Kept past the call: protected from now on (unless its context went).
    if (held->value) context_->Protect(held);
  }
}

void ValueScope::NotePending(const ContextState* context, JSValueRef exception) {
  if (g_scope && g_scope->context_ == context) g_scope->pending_ = exception;
}

void ValueScope::ClearPending(const ContextState* context) {
  if (g_scope && g_scope->context_ == context) g_scope->pending_ = nullptr;
}

void ContextState::Release() {
  if (!js_) return;
  // Borrowed values of running native calls go too.
  for (ValueScope* scope = g_scope; scope; scope = scope->outer_) {
    if (scope->context_ != this) continue;
    for (int i = 0; i < scope->count_; ++i) scope->held_[i]->value = nullptr;
  }
  while (values_.next != &values_) {
    HeldValue* held = values_.next;
    JSValueUnprotect(global_, held->value);
    held->value = nullptr;
    values_.next = held->next;
    held->previous = held->next = nullptr;
  }
  values_.previous = &values_;
  for (JSObjectRef& helper : helpers_) {
    if (helper) JSValueUnprotect(global_, std::exchange(helper, nullptr));
  }
  JSGlobalContextRelease(std::exchange(global_, nullptr));
  g_clear_object(&js_);
  // Released by its owner, who still holds it; values left keep it.
  if (live_ == 0) self_.reset();
}

HeldValue* ContextState::Hold(JSValueRef value) {
  if (!OnRendererThread()) WrongThread("TID_RENDERER", __func__);
  ++live_;
  if (!self_) self_ = shared_from_this();
  HeldValue* held = NewHeld();
  if (!js_ || !value) return held;
  held->value = value;
  ValueScope* scope = g_scope;
  if (scope && scope->context_ == this && scope->count_ < ValueScope::kRoots) {
    scope->roots_[scope->count_] = value;
    scope->held_[scope->count_++] = held;
    held->borrowed = true;
  } else {
    Protect(held);
  }
  return held;
}

void ContextState::Protect(HeldValue* held) {
  JSValueProtect(global_, held->value);
  held->previous = values_.previous;
  held->next = &values_;
  values_.previous->next = held;
  values_.previous = held;
}

void ContextState::Drop(HeldValue* held) {
  if (!held) return;
  // Script values are let go on the thread that owns them.
  if (!OnRendererThread()) {
    if (CefPostTask(TID_RENDERER, new DropTask(shared_from_this(), held))) return;
    // No task could be posted: the web process is ending. The entry stays
    // where it is (its context lets go of the script value when released)
    // and goes with the process, as does the context.
    return;
  }
  if (held->borrowed) {
    held->dropped = true;  // its scope deletes it
  } else {
    if (held->value) {
      JSValueUnprotect(global_, held->value);
      held->previous->next = held->next;
      held->next->previous = held->previous;
    }
    FreeHeld(held);
  }
  if (--live_ == 0 && !js_) {
    // The last value of a released context: perhaps the last hold on it.
    std::shared_ptr<ContextState> last = std::move(self_);
  }
}

JSObjectRef ContextState::Helper(int which) {
  if (!helpers_[which]) {
    JSStringRef code = JSStringCreateWithUTF8CString(kHelperCode[which]);
    JSValueRef helper = JSEvaluateScript(Ctx(), code, nullptr, nullptr, 1, nullptr);
    JSStringRelease(code);
    if (!helper || !JSValueIsObject(Ctx(), helper)) return nullptr;
    JSValueProtect(Ctx(), helper);
    helpers_[which] = const_cast<JSObjectRef>(helper);
  }
  return helpers_[which];
}

JSValueRef ContextState::WrapNative(JSObjectRef native, const char* name) {
  JSObjectRef helper = Helper(kWrapNative);
  if (!helper) return nullptr;
  JSStringRef text = JSStringCreateWithUTF8CString(name);
  const JSValueRef parameters[] = {native, JSValueMakeString(Ctx(), text)};
  JSStringRelease(text);
  return JSObjectCallAsFunction(Ctx(), helper, nullptr, 2, parameters, nullptr);
}

bool ContextState::DefineAccessor(JSObjectRef object, const char* name, JSObjectRef getter, JSObjectRef setter,
                                  bool enumerable, bool configurable) {
  JSObjectRef helper = Helper(kDefineAccessor);
  if (!helper) return false;
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  const JSValueRef parameters[] = {
      object, JSValueMakeString(Ctx(), key),         getter,
      setter, JSValueMakeBoolean(Ctx(), enumerable), JSValueMakeBoolean(Ctx(), configurable)};
  JSStringRelease(key);
  JSValueRef exception = nullptr;
  JSObjectCallAsFunction(Ctx(), helper, nullptr, 6, parameters, &exception);
  return !exception;
}

bool ContextState::DefineData(JSObjectRef object, const char* name, JSValueRef value, bool writable, bool enumerable,
                              bool configurable) {
  JSObjectRef helper = Helper(kDefineData);
  if (!helper) return false;
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  const JSValueRef parameters[] = {object,
                                   JSValueMakeString(Ctx(), key),
                                   value,
                                   JSValueMakeBoolean(Ctx(), writable),
                                   JSValueMakeBoolean(Ctx(), enumerable),
                                   JSValueMakeBoolean(Ctx(), configurable)};
  JSStringRelease(key);
  JSValueRef exception = nullptr;
  JSObjectCallAsFunction(Ctx(), helper, nullptr, 6, parameters, &exception);
  return !exception;
}

std::shared_ptr<ContextState> ContextState::Current() {
  ContextState* top = Top();
  return top ? top->shared_from_this() : nullptr;
}

ContextState* ContextState::Top() {
  const std::vector<Entered>& entered = EnteredStack();
  return entered.empty() ? nullptr : entered.back().state;
}

void ContextState::Push(std::shared_ptr<ContextState> state) {
  ContextState* raw = state.get();
  EnteredStack().push_back({raw, std::move(state)});
}

void ContextState::PushHeld(ContextState* state) { EnteredStack().push_back({state, nullptr}); }

void ContextState::Pop() {
  std::vector<Entered>& entered = EnteredStack();
  if (!entered.empty()) entered.pop_back();
}

bool ContextState::IsOnTop(const ContextState* state) {
  const std::vector<Entered>& entered = EnteredStack();
  return !entered.empty() && entered.back().state == state;
}

std::string TakeException(JSCContext* js) {
  JSCException* exception = jsc_context_get_exception(js);
  if (!exception) return "";
  const char* message = jsc_exception_get_message(exception);
  std::string text = message && *message ? message : "exception";
  jsc_context_clear_exception(js);
  return text;
}

CefString ToCefString(JSStringRef text) {
  const JSChar* units = JSStringGetCharactersPtr(text);
  const size_t length = JSStringGetLength(text);
  std::wstring wide;
  wide.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char32_t unit = units[i];
    if (unit == 0) break;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const char32_t low = i + 1 < length ? units[i + 1] : 0;
      if (low < 0xDC00 || low > 0xDFFF) break;
      wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      break;
    } else {
      wide.push_back(static_cast<wchar_t>(unit));
    }
  }
  return CefString(std::move(wide));
}

std::string ToUtf8(JSStringRef text) {
  const JSChar* units = JSStringGetCharactersPtr(text);
  const size_t length = JSStringGetLength(text);
  // Each character in turn, ending where ToCefString's text ends: at a NUL
  // or at a surrogate without its pair.
  const auto each = [&](auto&& take) {
    for (size_t i = 0; i < length; ++i) {
      const char32_t unit = units[i];
      if (unit == 0) return;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const char32_t low = i + 1 < length ? units[i + 1] : 0;
        if (low < 0xDC00 || low > 0xDFFF) return;
        take(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return;
      } else {
        take(unit);
      }
    }
  };
  size_t size = 0;
  each([&](char32_t c) { size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; });
  std::string utf8;
  utf8.reserve(size);
  each([&](char32_t c) {
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
      return;
    }
    const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    static constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
    utf8.push_back(static_cast<char>(kLead[tail] | (c >> (6 * tail))));
    for (int shift = 6 * (tail - 1); shift >= 0; shift -= 6)
      utf8.push_back(static_cast<char>(0x80 | ((c >> shift) & 0x3F)));
  });
  return utf8;
}

JSStringRef NewJSString(const CefString& text) {
  // Most texts (names, short results) fit the buffer on the stack.
  constexpr std::size_t kInline = 128;
  const std::wstring_view wide(text.c_str(), text.length());
  char16_t inline_units[kInline];
  std::u16string heap;
  char16_t* units = inline_units;
  if (wide.size() * 2 > kInline) {
    heap.resize(wide.size() * 2);
    units = heap.data();
  }
  std::size_t count = 0;
  for (const wchar_t c : wide) {
    const auto point = static_cast<char32_t>(c);
    if (point == 0) break;
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      count = 0;
      break;
    }
    if (point >= 0x10000) {
      units[count++] = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      units[count++] = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      units[count++] = static_cast<char16_t>(point);
    }
  }
  return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units), count);
}

JSStringRef NewJSString(const char* utf8) { return JSStringCreateWithUTF8CString(utf8); }

std::atomic<const void*> g_rendererThreadPointer{nullptr};

JSStringRef PropertyName(const CefString& name) {
  struct Entry {
    std::wstring name;
    JSStringRef text = nullptr;
  };
  constexpr std::size_t kEntries = 64;
  static auto* names = new Entry[kEntries];
  const std::wstring_view wide(name.c_str(), name.length());
  Entry& entry = names[std::hash<std::wstring_view>()(wide) % kEntries];
  if (!entry.text || entry.name != wide) {
    if (entry.text) JSStringRelease(entry.text);
    entry.name.assign(wide);
    // An ASCII name as an 8-bit string, as the engine keeps such names:
    // found in its table of names without converting from 16 bits.
    const bool ascii =
        wide.size() < 256 && std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c > 0 && c < 0x80; });
    if (ascii) {
      char narrow[256];
      std::copy(wide.begin(), wide.end(), narrow);
      narrow[wide.size()] = '\0';
      entry.text = JSStringCreateWithUTF8CString(narrow);
    } else {
      entry.text = NewJSString(name);
    }
  }
  return entry.text;
}

JSStringRef AsciiPropertyName(const char* name) {
  if (!name) return nullptr;
  const std::string_view text(name);
  const auto ascii = [](char c) {
    const auto unit = static_cast<unsigned char>(c);
    return unit > 0 && unit < 0x80;
  };
  if (!std::all_of(text.begin(), text.end(), ascii)) return nullptr;
  struct Entry {
    std::string name;
    JSStringRef text = nullptr;
  };
  constexpr std::size_t kEntries = 64;
  static auto* names = new Entry[kEntries];
  Entry& entry = names[std::hash<std::string_view>()(text) % kEntries];
  if (!entry.text || entry.name != text) {
    if (entry.text) JSStringRelease(entry.text);
    entry.name.assign(text);
    entry.text = JSStringCreateWithUTF8CString(name);
  }
  return entry.text;
}

}  // namespace cef_internal
