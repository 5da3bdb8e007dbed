#pragma once
// A script context: the main world of one frame's document. Valid until
// that document goes (navigation, frame removed, browser closed). TID_RENDERER.
#include <memory>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"
#include "cef/render/cef_v8_value.h"

class CefV8Context : public CefBaseRefCounted {
 public:
  // The context of the running native call or the last entered one; null
  // when none.
  static CefRefPtr<CefV8Context> GetCurrentContext();

  CefRefPtr<CefBrowser> GetBrowser() const;
  CefRefPtr<CefFrame> GetFrame() const;
  CefRefPtr<CefV8Value> GetGlobal() const;
  // Makes this the current context until the matching Exit; false on a
  // released context or, for Exit, when this is not the current one.
  bool Enter();
  bool Exit();
  bool IsValid() const;
  bool IsSame(CefRefPtr<CefV8Context> that) const { return that && that->state_ == state_; }

  // The layer's own.
  explicit CefV8Context(std::shared_ptr<cef_internal::ContextState> state) : state_(std::move(state)) {}
  const std::shared_ptr<cef_internal::ContextState>& State() const { return state_; }

 private:
  std::shared_ptr<cef_internal::ContextState> state_;
  IMPLEMENT_REFCOUNTING(CefV8Context);
};
