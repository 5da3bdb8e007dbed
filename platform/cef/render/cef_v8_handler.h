#pragma once
// The native side of script functions: a function made by
// CefV8Value::CreateFunction or a `native function` of a registered
// extension calls Execute on the web process's main thread.
#include <vector>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

class CefV8Value;
using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

class CefV8Handler : public virtual CefBaseRefCounted {
 public:
  // `object` is the receiver of the call. Answer false: the call gives
  // undefined. A non-empty `exception`: the call throws an Error with that
  // text. Else the call gives `retval` (undefined when left null).
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};
