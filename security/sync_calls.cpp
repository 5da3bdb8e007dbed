#include "security/sync_calls.h"

#include "security/enrollment_operations.h"
#include "security/signing_operations.h"

JsCallResult CSyncSecurityCalls::Sign(int operation, const JsParamMapA& params) {
  std::lock_guard lock(m_signLock);
  // Made at first use, when start-up's signing settings are in place.
  if (!m_holder) m_holder = m_settings ? std::make_unique<CiSignHolder>(*m_settings) : std::make_unique<CiSignHolder>();
  return RunSigningOperation(*m_holder, operation, params);
}

JsCallResult CSyncSecurityCalls::Enroll(std::string_view function, const JsParamMapA& params) {
  std::lock_guard lock(m_enrollmentLock);
  if (!m_enrollment) {
    m_enrollment = m_settings ? std::make_unique<CCertEnrollment>(*m_settings) : std::make_unique<CCertEnrollment>();
  }
  return RunEnrollmentOperation(*m_enrollment, function, params);
}
