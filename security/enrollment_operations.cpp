/*
 * Turns a page's QniCFCA call into a call on the enrollment library and turns the library's answer
 * into a JsCallResult. RunEnrollmentOperation looks the function name up in kOperations. Each
 * operation reads its arguments with ReadParam and Number, then hands the library's returned
 * pointer to TextResult, or its bool to its own check. TextResult copies and frees the library's
 * text; LibraryFailure fetches and frees the library's error text. A static_assert holds
 * kOperations to pm::kCFCALayouts entry by entry, so the two tables change together.
 */
#include "security/enrollment_operations.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "core/logger.h"
#include "protocol/page_functions.h"
#include "win32/code_page.h"

namespace {

namespace pm = process_messages;

void Log(std::string_view function, const std::wstring& text) {
  WriteLog(L"QnCefV8CFCACertHandler " + win32::Utf8ToWideLossy(function), text);
}

// Accepts only text that is wholly a decimal int, else 0: "2048" gives 2048, while "2048x", "" and
// a value beyond int's range all give 0, the same as a real zero.
int Number(const JsParamMapA& params, std::string_view name) {
  const std::string text = ReadParam(params, name);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// A failure the library reported: its error text, once.
JsCallResult LibraryFailure(CCertEnrollment& enrollment, std::string_view function) {
  std::string text;
  // With no error text from the library the failure still goes out, carrying an empty text.
  if (char* error = enrollment.GetLastError()) {
    text = error;
    enrollment.FreeMemory(error);
  }
  Log(function, L"GetLastError:" + win32::Utf8ToWideLossy(text));
  return JsCallResult::Failure(js_error::kLibraryCallFailed, std::move(text));
}

// The text is copied before FreeMemory releases the library's buffer; only its size is logged,
// never its content.
JsCallResult TextResult(CCertEnrollment& enrollment, std::string_view function, char* text) {
  if (!text) return LibraryFailure(enrollment, function);
  std::string result = text;
  enrollment.FreeMemory(text);
  Log(function, L"retval: " + std::to_wstring(result.size()) + L" bytes");
  return JsCallResult::Success(std::move(result));
}

JsCallResult GetCSPInfo(CCertEnrollment& enrollment, const JsParamMapA&) {
  return TextResult(enrollment, "getCSPInfo", enrollment.GetCSPInfo());
}

JsCallResult GetAllCertInfo(CCertEnrollment& enrollment, const JsParamMapA&) {
  return TextResult(enrollment, "getAllCertInfo", enrollment.GetAllCertInfo());
}

// The strings are held in locals so that their c_str() pointers stay valid for the whole library
// call.
JsCallResult CreateP10ReqData(CCertEnrollment& enrollment, const JsParamMapA& params) {
  const std::string certType = ReadParam(params, "certtype");
  const std::string digest = ReadParam(params, "digest");
  const std::string cspName = ReadParam(params, "cspname");
  const std::string subjectDn = ReadParam(params, "subjectdn");
  return TextResult(enrollment, "createP10ReqData",
                    enrollment.CreatePKCS10CertRequisition(certType.c_str(), digest.c_str(), Number(params, "subtype"),
                                                           Number(params, "keylength"), cspName.c_str(),
                                                           subjectDn.c_str(), Number(params, "signflags")));
}

// The library answers a bool here; success becomes the text "true" so that the page gets a
// non-empty answer.
JsCallResult ImportSignCert(CCertEnrollment& enrollment, const JsParamMapA& params) {
  const std::string signCert = ReadParam(params, "signcertdata");
  const std::string encPrivateKey = ReadParam(params, "encryptprivatekey");
  const std::string encPublicKey = ReadParam(params, "encryptpublickey");
  if (!enrollment.ImportSignCert(Number(params, "subtype"), signCert.c_str(), encPrivateKey.c_str(),
                                 encPublicKey.c_str(), Number(params, "signflags"))) {
    return LibraryFailure(enrollment, "importSignCert");
  }
  Log("importSignCert", L"nRes=true");
  return JsCallResult::Success("true");
}

using Operation = JsCallResult (*)(CCertEnrollment&, const JsParamMapA&);
// In the order of the enrollment functions' table: a function of the table
// without its operation here does not build.
constexpr auto kOperations = std::to_array<std::pair<std::string_view, Operation>>({
    {"getCSPInfo", GetCSPInfo},
    {"getAllCertInfo", GetAllCertInfo},
    {"createP10ReqData", CreateP10ReqData},
    {"importSignCert", ImportSignCert},
});
// Checks the count first, then the name at each index. Reordering, adding or dropping an entry in
// only one of the two tables stops the build.
static_assert(
    [] {
      if (kOperations.size() != pm::kCFCALayouts.size()) return false;
      for (std::size_t i = 0; i < kOperations.size(); ++i) {
        if (kOperations[i].first != pm::kCFCALayouts[i].function) return false;
      }
      return true;
    }(),
    "the enrollment operations follow the enrollment functions' table");

}  // namespace

// A linear search with an exact, case-sensitive compare; a name matching none of the four entries
// gets a fixed failure text instead of the library's.
JsCallResult RunEnrollmentOperation(CCertEnrollment& enrollment, std::string_view function, const JsParamMapA& params) {
  for (const auto& [name, operation] : kOperations) {
    if (name == function) return operation(enrollment, params);
  }
  return JsCallResult::Failure(js_error::kLibraryCallFailed, "unknown enrollment function");
}
