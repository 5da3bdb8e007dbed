#pragma once
// The browser process's synchronous road of the security calls: a page's
// VuzIdez call without a callback and its QniCFCA calls, each answered
// before the page's script goes on. It owns the signing holder of that road
// and the one enrollment library instance, made at start-up and handed to
// the browser side, which runs each call here on the call's own thread,
// never on TID_UI (the token works and the PIN prompt waits meanwhile).
//
// The page's texts stay as the page sent them, UTF-8. The main window's
// page jobs keep a holder of their own for the calls with a callback.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "certenroll/cert_enrollment.h"
#include "protocol/js_call_result.h"
#include "protocol/js_param_map.h"
#include "security/ci_sign_holder.h"

class CSyncSecurityCalls {
 public:
  // Both libraries take the signing settings start-up set, when they are
  // first used; `settings` replaces them.
  CSyncSecurityCalls() = default;
  explicit CSyncSecurityCalls(isign::Settings settings) : m_settings(std::move(settings)) {}

  // Signing operation `operation` (an ISignOperation) on this road's holder,
  // one call at a time. Blocks while the token works and the PIN is asked.
  JsCallResult Sign(int operation, const JsParamMapA& params);
  // Enrollment function `function` on this road's library instance, one
  // call at a time. Blocks as Sign does.
  JsCallResult Enroll(std::string_view function, const JsParamMapA& params);
  // The USB key labelled `name` forgets its PIN: the signing library drops
  // the PIN it cached and logs the key out, so that the next signature asks
  // for the PIN again; "true", or the provider's error answer when no such
  // key is known.
  JsCallResult ClearPINCodeCache(std::string_view name);

 private:
  CiSignHolder& Holder();

  std::optional<isign::Settings> m_settings;
  std::mutex m_signLock;
  std::unique_ptr<CiSignHolder> m_holder;
  std::mutex m_enrollmentLock;
  std::unique_ptr<CCertEnrollment> m_enrollment;
};
