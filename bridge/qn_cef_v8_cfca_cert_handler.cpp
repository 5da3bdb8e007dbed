/*
 * Answers each QniCFCA call synchronously. Execute checks the name and the argument count against
 * the function's layout. Call then sends createP10ReqData and importSignCert through their
 * normalisers and sends every other function with no arguments. Ask sends the built message on the
 * synchronous channel and turns the reply into a JsCallResult. Page values are first reduced to a
 * string, an int or other, so the normalisers never see script objects. Every outcome, failures
 * included, reaches the page as a result object; only an unknown name, a wrong argument count or a
 * thrown exception leaves the call unhandled.
 */
#include "bridge/qn_cef_v8_cfca_cert_handler.h"

#include <array>
#include <exception>
#include <string>
#include <vector>

#include "bridge/js_result_object.h"
#include "bridge/qnicfca_arguments.h"
#include "cef/cef_sync_message.h"
#include "cef/cef_task.h"
#include "cef/render/cef_v8_context.h"
#include "core/logger.h"
#include "protocol/page_functions.h"
#include "win32/code_page.h"

namespace {

namespace pm = process_messages;

// Caps an exception text in the log, counted in bytes of its UTF-8 form before widening.
constexpr std::size_t kMaxLoggedExceptionChars = 255;
// A page's subtype word is logged, but no longer than any real one.
constexpr std::size_t kMaxLoggedWordChars = 32;
constexpr wchar_t kLogTag[] = L"QnCefV8CFCACertHandler::Execute";

// A missing value, or one that is neither a string nor an int (a bool, a double, an object),
// becomes Other, and the normaliser decides what that means.
CfcaPageValue PageValueOf(const CefRefPtr<CefV8Value>& value) {
  if (!value) return CfcaPageValue::Other();
  if (value->IsString()) return CfcaPageValue::String(value->GetStringUtf8());
  if (value->IsInt()) return CfcaPageValue::Int(value->GetIntValue());
  return CfcaPageValue::Other();
}

// One page value per argument, in order, so positions stay those of the page.
std::vector<CfcaPageValue> PageValuesOf(const CefV8ValueList& arguments) {
  std::vector<CfcaPageValue> values;
  values.reserve(arguments.size());
  for (const CefRefPtr<CefV8Value>& argument : arguments) values.push_back(PageValueOf(argument));
  return values;
}

// Argument 0 the function's name; the caller's browser after the layout's
// arguments, which the caller sets.
CefRefPtr<CefProcessMessage> NewCall(std::string_view function, int browserId) {
  const pm::CallLayout* layout = pm::FindSentLayout(pm::kCFCALayouts, function);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(pm::kFromRenderCFCASync));
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  list->SetString(0, std::string(function));
  // The slot follows the layout's arguments: with five arguments, the name is in slot 0, the
  // arguments in slots 1 to 5, and the browser id in slot 6.
  list->SetInt(layout->args.size() + 1, browserId);
  return message;
}

CefRefPtr<CefProcessMessage> RequestCall(const P10RequestArgs& a, int browserId) {
  CefRefPtr<CefProcessMessage> message = NewCall("createP10ReqData", browserId);
  CefListValue& list = *message->GetArgumentList();
  // Each value's slot is looked up by function and argument name, so the order of these lines need
  // not follow the layout.
  list.SetString(pm::CFCAArg("createP10ReqData", "certtype"), a.certType);
  list.SetString(pm::CFCAArg("createP10ReqData", "digest"), a.digest);
  list.SetInt(pm::CFCAArg("createP10ReqData", "subtype"), a.subType);
  list.SetInt(pm::CFCAArg("createP10ReqData", "keylength"), a.keyLength);
  list.SetString(pm::CFCAArg("createP10ReqData", "cspname"), a.cspName);
  list.SetString(pm::CFCAArg("createP10ReqData", "subjectdn"), a.subjectDn);
  list.SetInt(pm::CFCAArg("createP10ReqData", "signflags"), a.signFlags);
  return message;
}

CefRefPtr<CefProcessMessage> ImportCall(const SignCertImportArgs& a, int browserId) {
  CefRefPtr<CefProcessMessage> message = NewCall("importSignCert", browserId);
  CefListValue& list = *message->GetArgumentList();
  list.SetInt(pm::CFCAArg("importSignCert", "subtype"), a.subType);
  list.SetString(pm::CFCAArg("importSignCert", "signcertdata"), a.signCert);
  list.SetString(pm::CFCAArg("importSignCert", "encryptprivatekey"), a.encPrivateKey);
  list.SetString(pm::CFCAArg("importSignCert", "encryptpublickey"), a.encPublicKey);
  list.SetInt(pm::CFCAArg("importSignCert", "signflags"), a.signFlags);
  return message;
}

// The browser side's answer; a call it did not answer (the channel or the
// browser went, or the page is of no allowed origin) failed like a library
// call.
JsCallResult Ask(const CefRefPtr<CefBrowser>& browser, CefRefPtr<CefProcessMessage> call) {
  // Read before the message is moved away, so the reply's key can be matched against it.
  const std::string function = call->GetArgumentList()->GetStringUtf8(0);
  // Nothing stays held in the log while the page waits for the token.
  FlushDeferredLog();
  // With no browser nothing is sent, and the call fails as unanswered.
  CefRefPtr<CefProcessMessage> reply = browser ? CefSendSyncProcessMessage(browser, std::move(call)) : nullptr;
  // A reply of another name, or one keyed to another function, also counts as no answer.
  if (!reply || reply->GetName().ToString() != pm::kFromRenderCFCASync ||
      reply->GetArgumentList()->GetStringUtf8(pm::reply::kKey) != function) {
    return JsCallResult::Failure(js_error::kLibraryCallFailed, "the enrollment service did not answer");
  }
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  // Retval, error code and error message are taken as the reply carries them, whether the call
  // succeeded or failed.
  return {args->GetStringUtf8(pm::reply::kRetval), args->GetStringUtf8(pm::reply::kErrorcode),
          args->GetStringUtf8(pm::reply::kErrormsg)};
}

// Argument errors reuse the library-failure code, with the fixed text of the function.
JsCallResult ArgumentError(std::string_view text) {
  return JsCallResult::Failure(js_error::kLibraryCallFailed, std::string(text));
}

JsCallResult CreateP10ReqData(const CefRefPtr<CefBrowser>& browser, int browserId, const CefV8ValueList& arguments) {
  // When normalising rejects the values, nothing is sent.
  const std::optional<P10RequestArgs> request = NormaliseP10Request(PageValuesOf(arguments));
  if (!request) {
    WriteLog(kLogTag, L"createP10ReqData: the parameter(s) is invalid");
    return ArgumentError(kP10ArgumentError);
  }
  // The subject DN and the sign flags stay out of this line.
  WriteLog(kLogTag, L"createP10ReqData certtype:" + win32::Utf8ToWideLossy(request->certType) + L",digest:" +
                        win32::Utf8ToWideLossy(request->digest) + L",nSubType=" + std::to_wstring(request->subType) +
                        L",keylength:" + std::to_wstring(request->keyLength) + L",cspname:" +
                        win32::Utf8ToWideLossy(request->cspName));
  return Ask(browser, RequestCall(*request, browserId));
}

JsCallResult ImportSignCert(const CefRefPtr<CefBrowser>& browser, int browserId, const CefV8ValueList& arguments) {
  // Execute has already matched the argument count to the layout, and importSignCert has
  // arguments, so arguments[0] exists here.
  WriteLog(kLogTag, L"arguments.size() == 5");
  // A first argument is logged only when it is a string, cut to its first 32 bytes.
  if (arguments[0]->IsString()) {
    WriteLog(kLogTag, win32::Utf8ToWideLossy(arguments[0]->GetStringUtf8().substr(0, kMaxLoggedWordChars)));
  }
  const std::optional<SignCertImportArgs> import = NormaliseSignCertImport(PageValuesOf(arguments));
  if (!import) {
    WriteLog(kLogTag, L"bIsError=true");
    return ArgumentError(kImportArgumentError);
  }
  // A certificate is public, but only its size says anything in a log.
  WriteLog(kLogTag, L"nSubType=" + std::to_wstring(import->subType) + L",strSignCert: " +
                        std::to_wstring(import->signCert.size()) + L" bytes");
  WriteLog(kLogTag, L"bIsError=false");
  // Success is logged only as a flag; the error message follows when the call failed and carried
  // one.
  JsCallResult result = Ask(browser, ImportCall(*import, browserId));
  WriteLog(kLogTag, result.Succeeded() ? L"nRes=true" : L"nRes=false");
  if (!result.Succeeded() && !result.errormsg.empty()) WriteLog(kLogTag, win32::Utf8ToWideLossy(result.errormsg));
  return result;
}

// A function with arguments: its page values are normalised, and an
// argument error answered in the page, before anything is sent.
using NormalisedCall = JsCallResult (*)(const CefRefPtr<CefBrowser>&, int, const CefV8ValueList&);
struct Normalising {
  std::string_view function;
  NormalisedCall call;
};
// Call searches this table by name; a function not listed is sent with only its name and browser
// id.
constexpr auto kNormalising = std::to_array<Normalising>({
    {"createP10ReqData", CreateP10ReqData},
    {"importSignCert", ImportSignCert},
});
// Each function of the table with arguments has its normalising, and each
// normalising a function with arguments; one without is sent as called.
static_assert(
    [] {
      // Each layout row with arguments must match exactly one entry, and a row without arguments
      // must match none.
      for (const pm::CallLayout& layout : pm::kCFCALayouts) {
        std::size_t found = 0;
        for (const Normalising& n : kNormalising) found += n.function == layout.function ? 1 : 0;
        if (found != (layout.args.empty() ? 0 : 1)) return false;
      }
      // Each entry must also match exactly one row, so a misspelt or duplicated name fails the
      // build.
      for (const Normalising& n : kNormalising) {
        std::size_t rows = 0;
        for (const pm::CallLayout& layout : pm::kCFCALayouts) rows += n.function == layout.function ? 1 : 0;
        if (rows != 1) return false;
      }
      return true;
    }(),
    "a QniCFCA function with arguments and no normalising, or a normalising of no such function");

JsCallResult Call(const CefRefPtr<CefBrowser>& browser, int browserId, std::string_view function,
                  const CefV8ValueList& arguments) {
  for (const Normalising& n : kNormalising) {
    if (n.function == function) return n.call(browser, browserId, arguments);
  }
  return Ask(browser, NewCall(function, browserId));
}

}  // namespace

bool QnCefV8CFCACertHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                     CefRefPtr<CefV8Value>& retval, CefString&) {
  CEF_REQUIRE_RENDERER_THREAD();
  const std::string function = name.ToString();
  const pm::CallLayout* layout = pm::FindSentLayout(pm::kCFCALayouts, function);
  // An unknown name is left unhandled, and the page gets undefined.
  if (!layout) return false;
  // The script's forwarders always pass every parameter; only a direct call
  // of the native function can miss one, and it stays unhandled.
  if (!layout->args.empty() && arguments.size() != layout->args.size()) return false;
  try {
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    // Without a current context there is no browser, so the id is 0 and Ask answers a failure
    // without sending.
    const int browserId = browser ? browser->GetIdentifier() : 0;
    // The result object is made in the page's current context once the reply has come back.
    retval = MakeResultObject(Call(browser, browserId, function, arguments));
    return true;
  } catch (const std::exception& e) {
    // The exception text is cut at 255 bytes before it is widened for the log.
    WriteLog(L"QniCFCA catch:", win32::Utf8ToWideLossy(std::string(e.what()).substr(0, kMaxLoggedExceptionChars)));
    // Cleared so that the false returned below leaves the call with no value.
    retval = nullptr;
  }
  return false;
}
