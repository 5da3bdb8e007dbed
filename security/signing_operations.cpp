/*
 * Turns a page's VuzIdez call into a call on the signing library a CiSignHolder holds, then turns
 * the answer back into a JsCallResult. RunSigningOperation finds the operation's layout and
 * rejects any argument longer than its kTextLimits entry. It then indexes kOperations by operation
 * code. Each operation converts page words to library numbers through a ConvertX function and
 * WordIndex, calls the wrap, and passes the returned char* or bool to ProcessISignStrResultWithDll
 * or ProcessISignBoolResultWithDll; these copy and free the library's text and fetch its error
 * text on failure. Compile-time checks tie kOperations and kTextLimits to pm::kISignLayouts.
 */
#include "security/signing_operations.h"

#include <json/writer.h>

#include <array>
#include <cstddef>

#include "core/logger.h"
#include "protocol/page_functions.h"
#include "win32/code_page.h"

namespace {

namespace pm = process_messages;

// The longest page text each argument may be, in UTF-8 bytes: what the
// library takes (docs/isign_formats.md) and no more, so that a page cannot
// hand it, or the log, megabytes in a name.
struct TextLimit {
  // Matched against a layout's MessageArg name, exactly and case-sensitively.
  std::string_view name;
  // Compared with the size of the UTF-8 text ReadParam returns, so a non-ASCII character counts
  // for several bytes.
  std::size_t bytes;
};
constexpr std::size_t kKiB = 1024;
// "data" allows 1024 * 1024 = 1,048,576 bytes: text of exactly that size passes, and one more byte
// is rejected. An entry no layout uses is allowed and costs nothing.
constexpr auto kTextLimits = std::to_array<TextLimit>({
    {"type", 16},
    {"subtype", 16},
    {"keylength", 16},
    {"keyspec", 16},
    {"format", 16},
    {"hash", 16},
    {"bSignObjKey", 16},
    {"csp-name", 32},
    {"csp-container-key-spec", 16},
    {"csp-container-name", 256},
    {"subject-dn", 1024},
    {"issuer-dn", 1024},
    {"serial-number", 128},
    {"subjectcn", 64},
    {"data", 1024 * kKiB},
    {"signcert", 64 * kKiB},
    {"public-key-cert", 64 * kKiB},
    {"symm-cipher", 64 * kKiB},
    {"asym-cipher", 64 * kKiB},
    {"signObjKey", 256},
});

// Runs at compile time: every argument of every signing layout needs a kTextLimits entry, or the
// static_assert below stops the build.
consteval bool EverySigningArgumentHasALimit() {
  for (const pm::CallLayout& layout : pm::kISignLayouts) {
    for (const pm::MessageArg& arg : layout.args) {
      bool found = false;
      // Once found is true the || skips the compare, so the loop only runs on to its end.
      for (const TextLimit& limit : kTextLimits) found = found || limit.name == arg.name;
      if (!found) return false;
    }
  }
  return true;
}
static_assert(EverySigningArgumentHasALimit(), "a signing argument without a length limit");

// The failure text used when the library gives no error text, or answers with an empty string.
constexpr char kNoErrorText[] = "Null pointer exception";

std::string Text(const JsParamMapA& params, std::string_view name) { return ReadParam(params, name); }

// Lossy on purpose: these wide texts only feed logs and the holder, never the library.
std::wstring Wide(const JsParamMapA& params, std::string_view name) {
  return win32::Utf8ToWideLossy(ReadParam(params, name));
}

// ASCII lower case, as the page's words are compared.
std::string Lower(std::string text) {
  // Only A to Z change; bytes of a UTF-8 sequence are all above 0x7F and pass through unchanged.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The index of `word` in `words` (lower-cased), else `fallback`.
template <std::size_t N>
int WordIndex(const std::string& text, const std::array<std::string_view, N>& words, int fallback) {
  // Example: "SM2" becomes "sm2" and is index 1 of {"rsa", "sm2"}, while "dsa" gives the fallback.
  // Where a list starts with "", an empty or absent argument matches index 0.
  const std::string lower = Lower(text);
  for (std::size_t i = 0; i < N; ++i) {
    if (lower == words[i]) return static_cast<int>(i);
  }
  return fallback;
}

void Log(std::string_view function, const std::wstring& text) {
  WriteLog(L"VuzIdezHandler " + win32::Utf8ToWideLossy(function), text);
}

// A failure the library reported: its error text, once.
JsCallResult LibraryFailure(CiSignWrap& wrap, std::string_view function) {
  // Unlike the enrollment side, a missing error text gives kNoErrorText, so a failure's text is
  // never empty here.
  char* error = wrap.GetLastError();
  if (!error) {
    Log(function, L"pszLastError == NULL");
    return JsCallResult::Failure(js_error::kLibraryCallFailed, kNoErrorText);
  }
  std::string text = error;
  wrap.FreeMemory(error);
  Log(function, L"pszLastError:" + win32::Utf8ToWideLossy(text));
  return JsCallResult::Failure(js_error::kLibraryCallFailed, std::move(text));
}

// A successful answer with a non-empty key becomes compact one-line JSON holding "signObjKey" and
// "data"; a failure, or an empty key, passes through unchanged.
JsCallResult RequestResult(CiSignWrap& wrap, char* text, const std::string& signObjKey) {
  JsCallResult result = ProcessISignStrResultWithDll(wrap, "createX509ReqData", text);
  if (!result.Succeeded() || signObjKey.empty()) return result;
  Json::Value object;
  object["signObjKey"] = signObjKey;
  object["data"] = result.retval;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  result.retval = Json::writeString(writer, object);
  return result;
}

JsCallResult GetCertList(CiSignHolder& holder, const JsParamMapA& params) {
  const CertListArgs args = ConvertGetCertList(params);
  return ProcessISignStrResultWithDll(holder.wrap, "getCertList",
                                      holder.wrap.GetCertList(args.certType, args.cspName.c_str(), args.keySpec));
}

JsCallResult SelectCert(CiSignHolder& holder, const JsParamMapA& params) {
  // The holder keeps the condition as wide texts; the library takes the
  // page's own UTF-8.
  holder.subjectDn = Wide(params, "subject-dn");
  holder.issuerDn = Wide(params, "issuer-dn");
  holder.serialNumber = Wide(params, "serial-number");
  WriteLog(
      L"VuzIdezHandler selectCert,ProcessSelectCertWithDll",
      L"subject-dn:" + holder.subjectDn + L";issuer-dn:" + holder.issuerDn + L";serial-number:" + holder.serialNumber);
  // The temporaries from Text live until the end of the full expression, so their c_str() pointers
  // stay valid during SelectCert.
  const bool selected = holder.wrap.SelectCert(Text(params, "subject-dn").c_str(), Text(params, "issuer-dn").c_str(),
                                               Text(params, "serial-number").c_str());
  return ProcessISignBoolResultWithDll(holder.wrap, "selectCert", selected);
}

JsCallResult GetSignCertInfo(CiSignHolder& holder, const JsParamMapA&) {
  WriteLog(L"VuzIdezHandler ProcessGetSignCertInfoWithDll", L"");
  return ProcessISignStrResultWithDll(holder.wrap, "getSignCertInfo", holder.wrap.GetSignCertInfo());
}

JsCallResult GetSignCert(CiSignHolder& holder, const JsParamMapA&) {
  return ProcessISignStrResultWithDll(holder.wrap, "getSignCert", holder.wrap.GetSignCert());
}

JsCallResult Sign(CiSignHolder& holder, const JsParamMapA& params) {
  const SignArgs args = ConvertSign(params);
  // The data may be a payment order: its size is enough for a trace.
  WriteLog(L"VuzIdezHandler sign,ProcessSignWithDll:", L"Hash:" + Wide(params, "hash") + L",SignType:" +
                                                           Wide(params, "type") + L",Format:" + Wide(params, "format") +
                                                           L",Data: " + std::to_wstring(args.data.size()) + L" bytes");
  return ProcessISignStrResultWithDll(
      holder.wrap, "sign", holder.wrap.Sign(args.hash.c_str(), args.signType, args.format, args.data.c_str()));
}

JsCallResult CreateX509ReqData(CiSignHolder& holder, const JsParamMapA& params) {
  const RequestArgs a = ConvertCreateX509ReqData(params);
  WriteLog(L"VuzIdezHandler createX509ReqData,ProcessCreateX509ReqDataWithDll:",
           L"nCertType:" + std::to_wstring(a.certType) + L",nCertSubType:" + std::to_wstring(a.subType) +
               L",nKeyLength:" + std::to_wstring(a.keyLength) + L",nKeyspec:" + std::to_wstring(a.keySpec) +
               L",strSubjectCN:" + win32::Utf8ToWideLossy(a.subjectCn) + L",strProvider:" +
               win32::Utf8ToWideLossy(a.cspName) + L",strContainer:" + win32::Utf8ToWideLossy(a.container) +
               L",bSignObjKey:" + (a.signObjKey ? L"1" : L"0"));
  // Without bSignObjKey the overload without a key out-parameter is used, and the answer is the
  // plain request text.
  if (!a.signObjKey) {
    char* text = holder.wrap.CreateX509ReqData(a.certType, a.subType, a.keyLength, a.keySpec, a.subjectCn.c_str(),
                                               a.cspName.c_str(), a.container.c_str());
    return RequestResult(holder.wrap, text, {});
  }
  // Starts null, so a library that leaves it unset counts as giving no key.
  char* objKey = nullptr;
  char* text = holder.wrap.CreateX509ReqData(a.certType, a.subType, a.keyLength, a.keySpec, a.subjectCn.c_str(),
                                             a.cspName.c_str(), a.container.c_str(), &objKey);
  // The key text stays the library's: copied, never released here.
  return RequestResult(holder.wrap, text, objKey && *objKey ? std::string(objKey) : std::string());
}

JsCallResult ImportCertData(CiSignHolder& holder, const JsParamMapA& params) {
  const ImportArgs a = ConvertImportCertData(params);
  WriteLog(L"VuzIdezHandler importCertData,ProcessImportCertDataWithDll:",
           L"signcert:" + std::to_wstring(a.signCert.size()) + L" bytes,public-key-cert:" +
               std::to_wstring(a.encCert.size()) + L" bytes,signObjKey:" + win32::Utf8ToWideLossy(a.signObjKey));
  // An empty signObjKey selects the four-argument overload; any other value is passed as a fifth
  // argument.
  const bool imported = a.signObjKey.empty()
                            ? holder.wrap.ImportCertData(a.signCert.c_str(), a.encCert.c_str(), a.symmCipher.c_str(),
                                                         a.asymCipher.c_str())
                            : holder.wrap.ImportCertData(a.signCert.c_str(), a.encCert.c_str(), a.symmCipher.c_str(),
                                                         a.asymCipher.c_str(), a.signObjKey.c_str());
  return ProcessISignBoolResultWithDll(holder.wrap, "importCertData", imported);
}

using Operation = JsCallResult (*)(CiSignHolder&, const JsParamMapA&);
// In the order of the operation codes (the signing functions' table): a
// function of the table without its operation here does not build.
constexpr auto kOperations = std::to_array<std::pair<std::string_view, Operation>>({
    {"getCertList", GetCertList},
    {"selectCert", SelectCert},
    {"getSignCertInfo", GetSignCertInfo},
    {"getSignCert", GetSignCert},
    {"sign", Sign},
    {"createX509ReqData", CreateX509ReqData},
    {"importCertData", ImportCertData},
});
static_assert(
    [] {
      if (kOperations.size() != pm::kISignLayouts.size()) return false;
      for (std::size_t i = 0; i < kOperations.size(); ++i) {
        if (kOperations[i].first != pm::kISignLayouts[i].function) return false;
      }
      return true;
    }(),
    "the signing operations follow the signing functions' table");

}  // namespace

// type: "rsa" gives 0 and "sm2" gives 1, and anything else falls back to 0.
// csp-container-key-spec: "" gives 0, "exchange" 1, "signature" 2, and anything else 0.
CertListArgs ConvertGetCertList(const JsParamMapA& params) {
  CertListArgs args;
  args.certType = WordIndex(Text(params, "type"), std::to_array<std::string_view>({"rsa", "sm2"}), 0);
  // Token labels are UTF-8 on this system, whatever the locale.
  args.cspName = Text(params, "csp-name");
  args.keySpec = WordIndex(Text(params, "csp-container-key-spec"),
                           std::to_array<std::string_view>({"", "exchange", "signature"}), 0);
  WriteLog(L"VuzIdezHandler getCertList,ProcessGetCertListWithDll",
           L"type:" + Wide(params, "type") + L";csp-name:" + Wide(params, "csp-name") + L";csp-container-key-spec:" +
               Wide(params, "csp-container-key-spec"));
  return args;
}

// type: "c-pkcs1-attach" 0, "c-pkcs1" 1, "pkcs7-attach" 2; format: "raw" 0, "der" 1. An unknown
// word gets index 0, the same as the first word.
SignArgs ConvertSign(const JsParamMapA& params) {
  SignArgs args;
  args.hash = Text(params, "hash");
  args.signType = WordIndex(Text(params, "type"),
                            std::to_array<std::string_view>({"c-pkcs1-attach", "c-pkcs1", "pkcs7-attach"}), 0);
  args.format = WordIndex(Text(params, "format"), std::to_array<std::string_view>({"raw", "der"}), 0);
  args.data = Text(params, "data");
  return args;
}

// Defaults are certType 0 and keyLength 1024. For rsa only the exact texts "1024" and "2048" are
// taken, so stoi never sees text it would reject; "4096" keeps 1024. sm2 forces certType 1 and
// keyLength 256 and ignores keylength. Any other type keeps the RSA defaults.
RequestArgs ConvertCreateX509ReqData(const JsParamMapA& params) {
  RequestArgs args;
  const std::string type = Lower(Text(params, "type"));
  if (type == "rsa") {
    const std::string length = Text(params, "keylength");
    if (length == "1024" || length == "2048") args.keyLength = std::stoi(length);
  } else if (type == "sm2") {
    args.certType = 1;
    args.keyLength = 256;
  }
  args.subType = WordIndex(Text(params, "subtype"), std::to_array<std::string_view>({"single", "double"}), 0);
  // An unknown word falls back to 1; an empty or absent keyspec matches "" at index 0, which the
  // next line also raises to 1, so only "signature" gives 2.
  args.keySpec = WordIndex(Text(params, "keyspec"), std::to_array<std::string_view>({"", "exchange", "signature"}), 1);
  if (args.keySpec == 0) args.keySpec = 1;
  args.subjectCn = Text(params, "subjectcn");
  args.cspName = Text(params, "csp-name");
  args.container = Text(params, "csp-container-name");
  // True only for "true" in any letter case; "1" or "yes" give false.
  args.signObjKey = Lower(Text(params, "bSignObjKey")) == "true";
  return args;
}

// Field order: the page's "public-key-cert" fills encCert.
ImportArgs ConvertImportCertData(const JsParamMapA& params) {
  return {Text(params, "signcert"), Text(params, "public-key-cert"), Text(params, "symm-cipher"),
          Text(params, "asym-cipher"), Text(params, "signObjKey")};
}

// Checks the arguments in layout order and returns the first one that is too long. An unknown
// operation reports nothing here; RunSigningOperation rejects it separately.
std::optional<std::string_view> OverlongSigningText(int operation, const JsParamMapA& params) {
  const pm::CallLayout* layout = pm::ISignLayoutOf(operation);
  if (!layout) return std::nullopt;
  for (const pm::MessageArg& arg : layout->args) {
    for (const TextLimit& limit : kTextLimits) {
      if (limit.name == arg.name && ReadParam(params, arg.name).size() > limit.bytes) {
        return arg.name;
      }
    }
  }
  return std::nullopt;
}

JsCallResult RunSigningOperation(CiSignHolder& holder, int operation, const JsParamMapA& params) {
  const pm::CallLayout* layout = pm::ISignLayoutOf(operation);
  // An operation code without a layout is answered as invalid input, before any argument is read.
  if (!layout) return JsCallResult::Failure(js_error::kInvalidInput, "Invalid Paramters");
  if (const std::optional<std::string_view> name = OverlongSigningText(operation, params)) {
    Log(layout->function, L"too long: " + win32::Utf8ToWideLossy(*name));
    return JsCallResult::Failure(js_error::kInvalidInput, "Invalid Paramters: " + std::string(*name) + " too long");
  }
  // Safe only after ISignLayoutOf accepted the code. The index takes codes as consecutive from
  // ISIGN_OP_GET_CERT_LIST in table order; for example, ISIGN_OP_GET_CERT_LIST + 4 runs "sign".
  return kOperations[static_cast<std::size_t>(operation - ISIGN_OP_GET_CERT_LIST)].second(holder, params);
}

JsCallResult RunSigningOperation(CiSignHolder& holder, int operation, const JsParamMapW& params) {
  JsParamMapA narrow;
  // Each wide text goes to UTF-8 once, so that the limits and converters see the same bytes the
  // synchronous road gets.
  for (const auto& [name, text] : params) narrow.emplace(name, win32::WideToUtf8(text));
  return RunSigningOperation(holder, operation, narrow);
}

JsCallResult ProcessISignStrResultWithDll(CiSignWrap& wrap, std::string_view function, char* text) {
  // No text at all is a failure like any other, never three empty texts a
  // page would read as success.
  if (!text) {
    // The library gave no text, so its own error text, if any, explains why.
    Log(function, L"retval == NULL");
    return LibraryFailure(wrap, function);
  }
  // An empty answer fails with kNoErrorText and does not ask the library for an error.
  if (*text == '\0') {
    Log(function, L"retval:strlen(pszData) == 0");
    return JsCallResult::Failure(js_error::kLibraryCallFailed, kNoErrorText);
  }
  std::string result = text;
  wrap.FreeMemory(text);
  // A text equal to CiSignWrap::kFailure is the library's way of reporting failure; the buffer is
  // already freed before its error text is fetched.
  if (result == CiSignWrap::kFailure) return LibraryFailure(wrap, function);
  Log(function, L"retval: " + std::to_wstring(result.size()) + L" bytes");
  return JsCallResult::Success(std::move(result));
}

// true becomes the text "true"; false fetches the library's error text through LibraryFailure.
JsCallResult ProcessISignBoolResultWithDll(CiSignWrap& wrap, std::string_view function, bool result) {
  if (result) {
    Log(function, L"return true");
    return JsCallResult::Success("true");
  }
  Log(function, L"return false");
  return LibraryFailure(wrap, function);
}
