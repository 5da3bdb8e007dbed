#pragma once
// What the layer knows of one script context (a frame's main world for one
// document): its JSCContext, browser and frame, the values handed out in it,
// and the stack of entered contexts of the web process's main thread.
// Released when the document goes: every value of it lets go of its script
// value, so a stored callback neither keeps the old page alive nor runs in it.
#include <jsc/jsc.h>

#include <memory>
#include <unordered_set>
#include <vector>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"

namespace cef_internal {

// A script value held by a CefV8Value; its `js` is cleared when the
// context goes.
struct HeldValue {
  JSCValue* js = nullptr;
};

class ContextState : public std::enable_shared_from_this<ContextState> {
 public:
  ContextState(JSCContext* js, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  ~ContextState();
  ContextState(const ContextState&) = delete;
  ContextState& operator=(const ContextState&) = delete;

  // Null once released. Asserts TID_RENDERER: script values live only there.
  JSCContext* Js() const;
  bool IsValid() const { return js_ != nullptr; }
  CefRefPtr<CefBrowser> Browser() const { return browser_; }
  CefRefPtr<CefFrame> Frame() const { return frame_; }
  void Release();

  // Takes over the reference `js`; the result is owned by the caller and
  // given back with Drop (on any thread).
  HeldValue* Hold(JSCValue* js);
  void Drop(HeldValue* held);

  // A script function that calls `native` with its receiver as the first
  // argument, so handlers see the object they were called on.
  JSCValue* WrapNative(JSCValue* native, const char* name);
  // Object.defineProperty with a getter and setter that receive the receiver.
  void DefineAccessor(JSCValue* object, const char* name, JSCValue* getter, JSCValue* setter, bool enumerable,
                      bool configurable);
  // Calls `function` with `receiver` as this; null when it threw.
  JSCValue* CallWithReceiver(JSCValue* function, JSCValue* receiver, GPtrArray* arguments);

  // The stack of entered contexts; the top is the current context.
  static std::shared_ptr<ContextState> Current();
  static void Push(std::shared_ptr<ContextState> state);
  static void Pop();
  static bool IsOnTop(const ContextState* state);

 private:
  JSCValue* Helper(int which);

  JSCContext* js_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  std::unordered_set<HeldValue*> values_;
  JSCValue* helpers_[3] = {};
};

// Takes the pending exception of `js`, clears it and answers its message;
// empty when nothing was thrown.
std::string TakeException(JSCContext* js);

}  // namespace cef_internal
