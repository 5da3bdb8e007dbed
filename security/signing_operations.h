#pragma once
// The work of the VuzIdez functions on a signing holder, shared by the
// asynchronous road (page jobs) and the synchronous one: the page's texts
// (a map under the layout's argument names, as the page sent them: UTF-8)
// become the library's arguments, and the library's answer becomes the three
// texts of a JsCallResult; what the library returned is released.
//
// A failure always carries an errorcode: "E:1000" with the library's error
// text, "E:1001" for a page text that is too long. Three empty texts are a
// success only.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/js_call_result.h"
#include "protocol/js_param_map.h"
#include "security/ci_sign_holder.h"

// The library's arguments, as the converters make them from a page's texts.
struct CertListArgs {
  int certType = 0;
  std::string cspName;
  int keySpec = 0;
  bool operator==(const CertListArgs&) const = default;
};
struct SignArgs {
  std::string hash;
  int signType = 0;
  int format = 0;
  std::string data;
  bool operator==(const SignArgs&) const = default;
};
struct RequestArgs {
  int certType = 0;
  int subType = 0;
  int keyLength = 1024;
  int keySpec = 1;
  std::string subjectCn;
  std::string cspName;
  std::string container;
  bool signObjKey = false;
  bool operator==(const RequestArgs&) const = default;
};
struct ImportArgs {
  std::string signCert;
  std::string encCert;
  std::string symmCipher;
  std::string asymCipher;
  std::string signObjKey;
  bool operator==(const ImportArgs&) const = default;
};

CertListArgs ConvertGetCertList(const JsParamMapA& params);
SignArgs ConvertSign(const JsParamMapA& params);
RequestArgs ConvertCreateX509ReqData(const JsParamMapA& params);
ImportArgs ConvertImportCertData(const JsParamMapA& params);

// The first of the operation's page texts that is longer than the library
// takes; nothing when all fit.
std::optional<std::string_view> OverlongSigningText(int operation, const JsParamMapA& params);

// Runs signing operation `operation` (an ISignOperation) on `holder`. A code
// outside the table answers "E:1001".
JsCallResult RunSigningOperation(CiSignHolder& holder, int operation, const JsParamMapA& params);
// The same for a page job's wide map (WM_JS_ISIGN's), taken to UTF-8 once.
JsCallResult RunSigningOperation(CiSignHolder& holder, int operation, const JsParamMapW& params);

// The library's answers as page results.
JsCallResult ProcessISignStrResultWithDll(CiSignWrap& wrap, std::string_view function, char* text);
JsCallResult ProcessISignBoolResultWithDll(CiSignWrap& wrap, std::string_view function, bool result);
