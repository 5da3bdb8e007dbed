#pragma once
// The USB keys as the enrollment pages see them: which keys are plugged in
// and what key pairs each can make (docs/certenroll_formats.md).
#include <string>

#include "isign/pkcs11_module.h"
#include "isign/settings.h"

namespace certenroll {

// A JSON array, one object per token present, in slot order; "[]" when no
// token is present. A token that goes away while being read is left out.
std::string CspInfoJson(isign::Pkcs11Module& module, const isign::Settings& settings);

}  // namespace certenroll
