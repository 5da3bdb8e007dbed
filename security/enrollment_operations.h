#pragma once
// The work of the four QniCFCA functions on an enrollment library instance,
// in the browser process: the arguments the page object normalised (a map
// under the layout's argument names, numbers as decimal text) become the
// library's arguments, and its answer becomes the three texts of a
// JsCallResult; what the library returned is released.
//
// A library failure is "E:1000" with the library's error text (empty when it
// has none). Three empty texts are never an answer.
#include <string_view>

#include "certenroll/cert_enrollment.h"
#include "protocol/js_call_result.h"
#include "protocol/js_param_map.h"

// Runs enrollment function `function` on `enrollment`; a name that is no
// enrollment function answers "E:1000". Blocks while the token works and
// the PIN is asked: never on TID_UI.
JsCallResult RunEnrollmentOperation(CCertEnrollment& enrollment, std::string_view function, const JsParamMapA& params);
