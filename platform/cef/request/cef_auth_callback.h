#pragma once
// The answer to a server's or a proxy's request for credentials, which a
// client may give later from any thread. Only the first call counts.
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

class CefAuthCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(const CefString& username, const CefString& password) = 0;
  virtual void Cancel() = 0;
};
