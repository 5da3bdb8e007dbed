/*
 * Wraps a shared ContextState whose stack records the current context. Enter pushes this state and
 * Exit pops it only when it is on top, so each Enter must be matched by an Exit in nested order.
 * GetGlobal, Enter and Exit all refuse a released context.
 */
#include "cef/render/cef_v8_context.h"

#include "cef/render/v8_context_state.h"

using cef_internal::ContextState;

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  std::shared_ptr<ContextState> state = ContextState::Current();
  return state ? new CefV8Context(std::move(state)) : nullptr;
}

CefRefPtr<CefBrowser> CefV8Context::GetBrowser() const { return state_->Browser(); }

CefRefPtr<CefFrame> CefV8Context::GetFrame() const { return state_->Frame(); }

CefRefPtr<CefV8Value> CefV8Context::GetGlobal() const {
  if (!IsValid()) return nullptr;
  return CefV8Value::Adopt(state_, JSContextGetGlobalObject(state_->Ctx()));
}

bool CefV8Context::Enter() {
  if (!IsValid()) return false;
  ContextState::Push(state_);
  return true;
}

bool CefV8Context::Exit() {
  if (!IsValid() || !ContextState::IsOnTop(state_.get())) return false;
  ContextState::Pop();
  return true;
}

bool CefV8Context::IsValid() const { return state_->IsValid(); }
