#pragma once
// Small helpers over one token session: finding objects and reading their
// attributes. Callers hold the module's lock.
#include <vector>

#include "isign/certificate.h"
#include "isign/pkcs11.h"

namespace isign {

class TokenObjects {
 public:
  TokenObjects(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session) : f_(f), session_(session) {}

  // Every object matching `match`; throws Failure when the search fails.
  std::vector<CK_OBJECT_HANDLE> Find(std::vector<CK_ATTRIBUTE> match) const;
  // The attribute's value; empty when the object has none or keeps it secret.
  Bytes Read(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;

 private:
  CK_FUNCTION_LIST* f_;
  CK_SESSION_HANDLE session_;
};

// A template entry pointing at `value`, which must outlive the call.
template <typename T>
CK_ATTRIBUTE Attr(CK_ATTRIBUTE_TYPE type, const T& value) {
  return CK_ATTRIBUTE{type, const_cast<T*>(&value), sizeof(T)};
}
inline CK_ATTRIBUTE AttrBytes(CK_ATTRIBUTE_TYPE type, const Bytes& value) {
  return CK_ATTRIBUTE{type, const_cast<unsigned char*>(value.data()), static_cast<CK_ULONG>(value.size())};
}

}  // namespace isign
