/*
 * Serialises the synchronous road. Sign and ClearPINCodeCache share m_signLock and the holder,
 * which is made lazily; Enroll has its own lock and a lazily made enrollment instance. So a
 * signing call and an enrollment call may run at once, but never two of the same kind. Each
 * instance uses m_settings when it was given, otherwise the library's defaults at the time of its
 * first use.
 */
#include "security/sync_calls.h"

#include "core/csp_pin_cache.h"
#include "core/logger.h"
#include "security/enrollment_operations.h"
#include "security/signing_operations.h"
#include "win32/code_page.h"
#include "win32/crypt_provider.h"

// Called only with m_signLock held, so the holder is made at most once.
CiSignHolder& CSyncSecurityCalls::Holder() {
  // Made at first use, when start-up's signing settings are in place.
  if (!m_holder) m_holder = m_settings ? std::make_unique<CiSignHolder>(*m_settings) : std::make_unique<CiSignHolder>();
  return *m_holder;
}

JsCallResult CSyncSecurityCalls::Sign(int operation, const JsParamMapA& params) {
  std::lock_guard lock(m_signLock);
  return RunSigningOperation(Holder(), operation, params);
}

JsCallResult CSyncSecurityCalls::ClearPINCodeCache(std::string_view name) {
  std::lock_guard lock(m_signLock);
  CiSignWrap& wrap = Holder().wrap;
  // The copy gives the library a null-terminated text, which a string_view need not be.
  if (wrap.ForgetPin(std::string(name).c_str())) {
    WriteLog(L"CSyncSecurityCalls::ClearPINCodeCache", L"forgotten: " + win32::Utf8ToWideLossy(name));
    return JsCallResult::Success("true");
  }
  // Why, for the log; the page gets what an unknown provider answers.
  if (char* error = wrap.GetLastError()) {
    WriteLog(L"CSyncSecurityCalls::ClearPINCodeCache", win32::Utf8ToWideLossy(error));
    wrap.FreeMemory(error);
  }
  // Whatever the library's reason, the page gets the same answer as for an unknown provider.
  return JsCallResult::Failure(js_error::kLibraryCallFailed, CspPinCacheError(win32::NTE_KEYSET_NOT_DEF));
}

JsCallResult CSyncSecurityCalls::Enroll(std::string_view function, const JsParamMapA& params) {
  std::lock_guard lock(m_enrollmentLock);
  // Made under m_enrollmentLock, so concurrent first calls make a single instance.
  if (!m_enrollment) {
    m_enrollment = m_settings ? std::make_unique<CCertEnrollment>(*m_settings) : std::make_unique<CCertEnrollment>();
  }
  return RunEnrollmentOperation(*m_enrollment, function, params);
}
