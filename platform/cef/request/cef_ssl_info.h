#pragma once
// The TLS state of a failed request.
#include "cef/cef_ref_ptr.h"

class CefSSLInfo : public CefBaseRefCounted {
 public:
  explicit CefSSLInfo(unsigned certStatus) : certStatus_(certStatus) {}
  // The GLib certificate flags (GTlsCertificateFlags) the peer failed.
  unsigned GetCertStatus() const { return certStatus_; }

 private:
  unsigned certStatus_;
  IMPLEMENT_REFCOUNTING(CefSSLInfo);
};
