#pragma once
// The native side of accessor properties: an object made by
// CefV8Value::CreateObject with an accessor calls Get and Set for each
// property set on it with SetValue(key, access control, attribute).
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

class CefV8Value;

class CefV8Accessor : public virtual CefBaseRefCounted {
 public:
  // False: the property reads as undefined. A non-empty `exception` throws.
  virtual bool Get(const CefString& name, const CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                   CefString& exception) = 0;
  // False: the assignment is ignored. A non-empty `exception` throws.
  virtual bool Set(const CefString& name, const CefRefPtr<CefV8Value> object, const CefRefPtr<CefV8Value> value,
                   CefString& exception) = 0;
};
