#pragma once
// The subject a page asks a certificate for, as the text form of a
// distinguished name (most specific part first, RFC 4514 with quoted values
// allowed): "CN=张三,OU=Payments,O=Example Bank,C=CN". Every attribute type,
// length and character set is checked before the name reaches a request, so
// an authority never gets a name it will refuse or misread.
#include <string_view>

#include "isign/openssl_ptr.h"

namespace certenroll {

// Throws isign::Failure naming what is wrong.
isign::X509NamePtr ParseSubjectName(std::string_view text);

}  // namespace certenroll
