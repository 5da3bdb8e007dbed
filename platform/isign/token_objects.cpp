/*
 * Wraps one PKCS#11 session to search objects by an attribute template and read single attributes,
 * using the two-call convention of asking for the length before the value.
 */
#include "isign/token_objects.h"

#include "isign/failure.h"
#include "isign/pkcs11_module.h"

namespace isign {

std::vector<CK_OBJECT_HANDLE> TokenObjects::Find(std::vector<CK_ATTRIBUTE> match) const {
  // Handles are collected in batches of 32 until a call returns none or fails; C_FindObjectsFinal
  // runs in both cases, so the session can search again, and then an error throws.
  CK_RV rv = f_->C_FindObjectsInit(session_, match.data(), static_cast<CK_ULONG>(match.size()));
  if (rv != CKR_OK) throw Failure(DescribeResult("the token cannot be searched", rv));
  std::vector<CK_OBJECT_HANDLE> found;
  for (;;) {
    CK_OBJECT_HANDLE batch[32];
    CK_ULONG count = 0;
    rv = f_->C_FindObjects(session_, batch, 32, &count);
    if (rv != CKR_OK || count == 0) break;
    found.insert(found.end(), batch, batch + count);
  }
  f_->C_FindObjectsFinal(session_);
  if (rv != CKR_OK) throw Failure(DescribeResult("the token cannot be searched", rv));
  return found;
}

Bytes TokenObjects::Read(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  if (f_->C_GetAttributeValue(session_, object, &attribute, 1) != CKR_OK) return {};
  // CK_UNAVAILABLE_INFORMATION, given for sensitive or invalid attributes, and a zero length both
  // give empty, so an empty attribute reads the same as a missing one.
  if (attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION || attribute.ulValueLen == 0) return {};
  Bytes value(attribute.ulValueLen);
  attribute.pValue = value.data();
  if (f_->C_GetAttributeValue(session_, object, &attribute, 1) != CKR_OK) return {};
  value.resize(attribute.ulValueLen);
  return value;
}

}  // namespace isign
