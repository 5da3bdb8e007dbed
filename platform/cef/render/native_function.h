#pragma once
// Script functions answered by native code: each receives the receiver as
// its first argument (ContextState::WrapNative and DefineAccessor supply it)
// and runs with its context current, so handlers may call
// CefV8Context::GetCurrentContext and make values. Made with JavaScriptCore's
// C API: a call reaches the handler without a wrapper object per argument.
#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <string>

#include "cef/render/cef_v8_accessor.h"
#include "cef/render/cef_v8_handler.h"

namespace cef_internal {

class ContextState;

// (receiver, arguments...) -> handler->Execute(name, receiver, arguments).
// The function lives as long as the script keeps it.
JSObjectRef NewNativeFunction(const std::shared_ptr<ContextState>& context, const std::string& name,
                              CefRefPtr<CefV8Handler> handler);

enum class AccessorSide { Get, Set };
// (receiver) -> accessor->Get(name, ...), or (receiver, value) -> accessor->Set(name, ...).
JSObjectRef NewAccessorFunction(const std::shared_ptr<ContextState>& context, const std::string& name,
                                CefRefPtr<CefV8Accessor> accessor, AccessorSide side);

}  // namespace cef_internal
