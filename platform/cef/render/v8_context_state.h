#pragma once
// What the layer knows of one script context (a frame's main world for one
// document): its JSCContext (for evaluating code with a source name) and the
// same global context as JavaScriptCore's C API sees it (for values and
// native functions, where the GLib API's wrapper objects would cost more
// than the work), browser and frame, the values handed out in it, and the
// stack of entered contexts of the web process's main thread.
// Released when the document goes: every value of it lets go of its script
// value, so a stored callback neither keeps the old page alive nor runs in it.
#include <JavaScriptCore/JavaScript.h>
#include <jsc/jsc.h>

#include <atomic>
#include <memory>
#include <vector>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"

namespace cef_internal {

// A script value held (protected from collection) by a CefV8Value; its
// `value` is cleared when the context goes.
struct HeldValue {
  JSValueRef value = nullptr;
  // The context's list of protected values (a list, so that holding and
  // dropping a value costs no search and no allocation beyond the entry).
  HeldValue* previous = nullptr;
  HeldValue* next = nullptr;
  // Kept alive by a ValueScope instead of protected; `dropped` once its
  // holder let go before the scope ended (the scope deletes it then).
  bool borrowed = false;
  bool dropped = false;
  // The value's JSType once asked for (a value never changes its type).
  signed char type = -1;
};

class ContextState;

// The span of one native call: values made or seen in its context meanwhile
// are kept alive by being referenced from this object, which lives on the
// machine stack that JavaScriptCore scans, instead of each being protected
// (a locked hash-table update to take and another to give back). Those still
// held when the call ends are protected then; most are dropped before.
// Scopes nest with the calls; TID_RENDERER only.
class ValueScope {
 public:
  explicit ValueScope(ContextState* context);
  ~ValueScope();
  ValueScope(const ValueScope&) = delete;
  ValueScope& operator=(const ValueScope&) = delete;

  // What a property read of the native code threw (a throwing getter):
  // thrown into the page when the call returns, unless the code throws its
  // own or calls script first. Null when nothing is pending.
  JSValueRef Pending() const { return pending_; }
  // Notes `exception` for the innermost call running in `context`.
  static void NotePending(const ContextState* context, JSValueRef exception);
  // Forgets what `context`'s innermost call had pending.
  static void ClearPending(const ContextState* context);

 private:
  friend class ContextState;
  static constexpr int kRoots = 24;

  ContextState* context_;
  ValueScope* outer_;
  int count_ = 0;
  // Read by the collector's scan of the stack, never by this code.
  // Only the first count_ entries are meaningful, and only they are read.
  volatile JSValueRef roots_[kRoots];
  volatile JSValueRef pending_ = nullptr;
  HeldValue* held_[kRoots];
};

class ContextState : public std::enable_shared_from_this<ContextState> {
 public:
  // `global` is the global context of `js`.
  ContextState(JSCContext* js, JSGlobalContextRef global, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  ~ContextState();
  ContextState(const ContextState&) = delete;
  ContextState& operator=(const ContextState&) = delete;

  // Null once released. Asserts TID_RENDERER: script values live only there.
  JSCContext* Js() const;
  // The same context for the C API; null once released. TID_RENDERER.
  JSContextRef Ctx() const;
  bool IsValid() const { return js_ != nullptr; }
  CefRefPtr<CefBrowser> Browser() const { return browser_; }
  CefRefPtr<CefFrame> Frame() const { return frame_; }
  void Release();

  // Keeps `value` from collection while the context lives, and the context
  // alive until the result is given back with Drop (on any thread); the
  // result is owned by the caller. TID_RENDERER. Values hold their context
  // this way rather than each by a shared pointer, whose atomic count updates
  // cost more than the rest of making a value.
  HeldValue* Hold(JSValueRef value);
  void Drop(HeldValue* held);

  // A script function that calls `native` with its receiver as the first
  // argument, so handlers see the object they were called on.
  JSValueRef WrapNative(JSObjectRef native, const char* name);
  // Object.defineProperty with a getter and setter that receive the
  // receiver; false when it threw.
  bool DefineAccessor(JSObjectRef object, const char* name, JSObjectRef getter, JSObjectRef setter, bool enumerable,
                      bool configurable);
  // Object.defineProperty with a data value; false when it threw.
  bool DefineData(JSObjectRef object, const char* name, JSValueRef value, bool writable, bool enumerable,
                  bool configurable);

  // The stack of entered contexts (one per thread); the top is the current
  // context.
  static std::shared_ptr<ContextState> Current();
  // The same without a reference: null when none is entered.
  static ContextState* Top();
  static void Push(std::shared_ptr<ContextState> state);
  // Entered by a caller that holds `state` until the matching Pop (a native
  // call's binding): the stack takes no reference of its own.
  static void PushHeld(ContextState* state);
  static void Pop();
  static bool IsOnTop(const ContextState* state);

 private:
  friend class ValueScope;
  JSObjectRef Helper(int which);
  void Protect(HeldValue* held);

  JSCContext* js_;
  JSGlobalContextRef global_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  HeldValue values_;  // the list's head
  JSObjectRef helpers_[3] = {};
  // Values not yet dropped, and the context's hold on itself while there are
  // any or until it is released. TID_RENDERER.
  std::size_t live_ = 0;
  std::shared_ptr<ContextState> self_;
};

// Takes the pending exception of `js`, clears it and answers its message;
// empty when nothing was thrown.
std::string TakeException(JSCContext* js);

// JavaScriptCore's strings and the framework's: a script string is read up
// to its first NUL or unpaired surrogate (as its UTF-8 form ends there), and
// a text with a code point no string can hold is written as "".
CefString ToCefString(JSStringRef text);
// The same text as UTF-8, sized before it is written.
std::string ToUtf8(JSStringRef text);
JSStringRef NewJSString(const CefString& text);  // owned by the caller
JSStringRef NewJSString(const char* utf8);       // owned by the caller
// A property name as a script string, owned by a small cache of the names
// lately used (objects of one kind are given the same few names over and
// over). Valid until the next call; TID_RENDERER.
JSStringRef PropertyName(const CefString& name);
// The same for a UTF-8 name from a cache of its own; null when the name is
// not ASCII (or null), which PropertyName takes.
JSStringRef AsciiPropertyName(const char* name);

// CefCurrentlyOn(TID_RENDERER) for the values' code, which asks it several
// times per value: the thread that made the first context, known by its
// thread pointer (unique among running threads, and the renderer's main
// thread runs as long as the process), compared inline.
extern std::atomic<const void*> g_rendererThreadPointer;
inline bool OnRendererThread() {
  const void* renderer = g_rendererThreadPointer.load(std::memory_order_acquire);
  return renderer && renderer == __builtin_thread_pointer();
}

}  // namespace cef_internal
