/*
 * Builds the HTML of the client's error pages for a failed load, a stopped render process and a
 * certificate error. Each builder writes into one stream in a fixed order: WriteHead (shared head
 * and style, body rule left open), CloseHead (background picture, closes the style, opens the
 * script), the scripts and top of the body, the texts, then a footer that closes the document.
 * Each step continues the markup the one before it left open, so the order cannot change. Texts
 * come from the language table as ASCII with character references. The failed address reaches a
 * button only as an escaped string literal, and only when it is http or https.
 */
#include "browser/error_page_html.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "browser/error_page_pictures.h"
#include "browser/output_encoding.h"
#include "core/language_table.h"

namespace {

// One row of the name table: a network error code and the name shown for it on the page.
struct NetErrorName {
  int code;
  std::string_view name;
};

// GetNetErrorName searches this table from the start; a code that is not listed shows as
// "UNKNOWN".
constexpr auto kNetErrorNames = std::to_array<NetErrorName>({
    {0, "ERR_NONE"},
    {-2, "ERR_FAILED"},
    {-3, "ERR_ABORTED"},
    {-4, "ERR_INVALID_ARGUMENT"},
    {-5, "ERR_INVALID_HANDLE"},
    {-6, "ERR_FILE_NOT_FOUND"},
    {-7, "ERR_TIMED_OUT"},
    {-8, "ERR_FILE_TOO_BIG"},
    {-9, "ERR_UNEXPECTED"},
    {-10, "ERR_ACCESS_DENIED"},
    {-11, "ERR_NOT_IMPLEMENTED"},
    {-100, "ERR_CONNECTION_CLOSED"},
    {-101, "ERR_CONNECTION_RESET"},
    {-102, "ERR_CONNECTION_REFUSED"},
    {-103, "ERR_CONNECTION_ABORTED"},
    {-104, "ERR_CONNECTION_FAILED"},
    {-105, "ERR_NAME_NOT_RESOLVED"},
    {-106, "ERR_INTERNET_DISCONNECTED"},
    {-107, "ERR_SSL_PROTOCOL_ERROR"},
    {-108, "ERR_ADDRESS_INVALID"},
    {-109, "ERR_ADDRESS_UNREACHABLE"},
    {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
    {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
    {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
    {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
    {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
    {-118, "ERR_CONNECTION_TIMED_OUT"},
    {-137, "ERR_DNS_PROBE_FINISHED_NXDOMAIN"},
    {-200, "ERR_CERT_COMMON_NAME_INVALID"},
    {-201, "ERR_CERT_DATE_INVALID"},
    {-202, "ERR_CERT_AUTHORITY_INVALID"},
    {-203, "ERR_CERT_CONTAINS_ERRORS"},
    {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
    {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
    {-206, "ERR_CERT_REVOKED"},
    {-207, "ERR_CERT_INVALID"},
    {-208, "ERR_CERT_WEAK_SIGNATURE_ALGORITHM"},
    {-209, "ERR_CERT_NOT_IN_DNS"},
    {-210, "ERR_CERT_NON_UNIQUE_NAME"},
    {-211, "ERR_CERT_WEAK_KEY"},
    {-212, "ERR_CERT_NAME_CONSTRAINT_VIOLATION"},
    {-213, "ERR_CERT_VALIDITY_TOO_LONG"},
    {-300, "ERR_INVALID_URL"},
    {-301, "ERR_DISALLOWED_URL_SCHEME"},
    {-302, "ERR_UNKNOWN_URL_SCHEME"},
    {-310, "ERR_TOO_MANY_REDIRECTS"},
    {-311, "ERR_UNSAFE_REDIRECT"},
    {-312, "ERR_UNSAFE_PORT"},
    {-320, "ERR_INVALID_RESPONSE"},
    {-321, "ERR_INVALID_CHUNKED_ENCODING"},
    {-322, "ERR_METHOD_NOT_SUPPORTED"},
    {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
    {-324, "ERR_EMPTY_RESPONSE"},
    {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
    {-400, "ERR_CACHE_MISS"},
    {-501, "ERR_INSECURE_RESPONSE"},
});
// Pins the number of rows, so the build fails when a row is added or dropped until this count is
// changed to match.
static_assert(kNetErrorNames.size() == 56);

// Codes at or below this are the certificate errors and what follows them.
constexpr int kFirstCertificateError = -200;

// The pages' texts, by language key.
constexpr wchar_t kNetHeadline[] = L"IDL_ERROR_NET_HEADLINE";
constexpr wchar_t kNetAdvice[] = L"IDL_ERROR_NET_ADVICE";
constexpr wchar_t kPageHeadline[] = L"IDL_ERROR_PAGE_HEADLINE";
constexpr wchar_t kPageAdvice[] = L"IDL_ERROR_PAGE_ADVICE";
// Used only by the stopped-process page, for every end except running out of memory.
constexpr wchar_t kStoppedAdvice[] = L"IDL_ERROR_STOPPED_ADVICE";
constexpr wchar_t kMemoryAdvice[] = L"IDL_ERROR_MEMORY_ADVICE";
constexpr wchar_t kRetry[] = L"IDL_ERROR_RETRY";
constexpr wchar_t kCloseClient[] = L"IDL_ERROR_CLOSE_CLIENT";
// The certificate headline and advice appear only for codes at or below kFirstCertificateError;
// BuildCertErrorPage gives other codes the network texts.
constexpr wchar_t kCertHeadline[] = L"IDL_ERROR_CERT_HEADLINE";
constexpr wchar_t kCertAdvice[] = L"IDL_ERROR_CERT_ADVICE";
constexpr wchar_t kBack[] = L"IDL_ERROR_BACK";
constexpr wchar_t kContinue[] = L"IDL_ERROR_CONTINUE";

// The text of `key` in the client's language as element content, plain
// ASCII: every other character as a numeric character reference.
std::string Text(const wchar_t* key) {
  // Without a language table the text is empty, so the element is written with no content rather
  // than left out.
  const std::wstring text = g_pLanguageTable ? g_pLanguageTable->GetString(key) : L"";
  std::string out;
  for (const wchar_t c : text) {
    // Escaping &, < and > keeps the text from opening a tag or an entity. Quotes pass through
    // unchanged, so the result suits element content and not an attribute. For example, L"é"
    // (0xE9) becomes "&#xE9;".
    if (c >= 0x80 || c == L'&' || c == L'<' || c == L'>') {
      char reference[16];
      // The longest reference, "&#x" plus eight hex digits plus ";", is 12 characters, so it fits
      // in 16 bytes with its NUL.
      std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
      out += reference;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Left open: each caller writes the headline text and then "</h1>".
constexpr std::string_view kH1 =
    "<h1 style=\"font-size:48px;font-weight:bold;color:#fff;text-align:left;padding-top:9vh;padding-left:143px\">";

// The head and style every page shares, up to the open body rule.
void WriteHead(std::ostringstream& out) {
  using namespace error_page_pictures;
  // Ends inside the body rule without its closing brace; CloseHead must come next to add the
  // picture and close the style.
  out << "<!DOCTYPE html><html lang=\"en\" style=\"width:100%;height:100%;position:relative\"><head>"
         "<meta charset=\"UTF-8\"><title>linkError</title><style>"
         "*{margin:0;padding:0}"
         "button{width:160px;height:48px;font-size:20px;font-weight:bold;margin:15px;border-radius:24px;"
         "border:1px solid rgba(0,0,0,0.25);color:rgba(0,0,0,0.85);background-color:#fff;outline:none;"
         "box-shadow:none}"
         ".btn1{width:16px;height:16px;border-radius:50%;border:none;margin:0}"
         ".closestyle{margin-left:7px;background:url(data:image/png;base64,"
      << CloseIconPng() << ") no-repeat center}"
      << ".minstyle{background:url(data:image/png;base64," << MinimizeIconPng() << ") no-repeat center}"
      << ".refresh,.exit{border:1px solid rgba(0,0,0,0.25)}"
         ".refresh:hover,.exit:hover{border:1px solid #E44248;color:#E44248}"
         ".logo{width:221px;height:41px;background:url(data:image/png;base64,"
      << LogoPng()
      << ") no-repeat left center}"
      // The body fills the view at least and grows past it in a small
      // window, which then scrolls to the buttons; the picture stays put
      // behind the text.
      << "body{font-family:\"MicroSoft YaHei\",sans-serif;width:100%;min-height:100%;"
         "text-align:center;background-size:100vw 100vh;background-repeat:no-repeat;background-attachment:fixed;";
}

void CloseHead(std::ostringstream& out, std::string_view mime, std::string_view picture) {
  // The picture's base64 text is written as is. The "<script>" this opens is closed by whichever
  // writer follows.
  out << "background-image:url(data:" << mime << ";base64," << picture << ")}</style><script>";
}

// Retrying goes back to the failed address only when it is a web address:
// anything else (a javascript: URL above all) would run in this page.
std::string RetryTarget(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (url.find(':') != std::string::npos && (scheme == "http" || scheme == "https")) return url;
  return "about:blank";
}

// The failed address as the argument of a button's handler.
std::string UrlArgument(const std::string& url) { return HtmlAttribute(JsStringLiteral(RetryTarget(url))); }

// Uses the page's errorPageController when the window has one; otherwise it navigates to the
// address passed in.
constexpr std::string_view kReloadScript =
    "function reloadButtonClick(url){if(window.errorPageController){errorPageController.reloadButtonClick();}"
    "else{location=url;}}";
// The window's minimize and close buttons, on every page, call these two functions.
constexpr std::string_view kWindowScript =
    "function closeButtonClick(){QnApp.Exit();}function minButtonClick(){QnApp.Minimize();}";

// S1 and the start of the body: the window buttons, the logo and the
// headline's opening tag.
void WriteNetScriptAndTop(std::ostringstream& out) {
  // Closes the script and the head, so CloseHead must already have opened "<script>". It ends
  // inside the open headline.
  out << kReloadScript << kWindowScript << "</script></head><body>"
      << "<footer style=\"color:transparent;padding-top:20px;padding-left:92%\">"
         "<button class=\"btn1 minstyle\" onclick=\"minButtonClick()\"></button>"
         "<button class=\"btn1 closestyle\" onclick=\"closeButtonClick()\"></button></footer>"
         "<div class=\"logo\" style=\"padding:22px;margin:-15px 25px 0px 25px\"></div>"
      << kH1;
}

// For example, -105 is written as "ERR_NAME_NOT_RESOLVED(-105)".
void WriteNameAndCode(std::ostringstream& out, int code) { out << GetNetErrorName(code) << "(" << code << ")"; }

void WriteRetryFooter(std::ostringstream& out, std::string_view style, const std::string& url) {
  // Closes the body and the document, so nothing may be written to the stream after it.
  out << "<footer style=\"" << style << "\"><button class=\"refresh\" id=\"reload1\" onclick=\"reloadButtonClick("
      << UrlArgument(url) << ")\">" << Text(kRetry) << "</button><button class=\"exit\" onclick=\"closeButtonClick()\">"
      << Text(kCloseClient) << "</button></footer></body></html>";
}

}  // namespace

std::string GetNetErrorName(int code) {
  const auto it = std::find_if(kNetErrorNames.begin(), kNetErrorNames.end(),
                               [code](const NetErrorName& entry) { return entry.code == code; });
  // The name is copied out of the table's string_view into a new string.
  return it == kNetErrorNames.end() ? "UNKNOWN" : std::string(it->name);
}

std::string BuildNetErrorPage(const std::string& url, int code) {
  // Codes at or below -200 get the page texts; -300 (ERR_INVALID_URL) counts as a page error too.
  // -105 gets the network texts.
  const bool pageError = code <= kFirstCertificateError;
  std::ostringstream out;
  WriteHead(out);
  CloseHead(out, "image/png", error_page_pictures::NetworkBackgroundPng());
  WriteNetScriptAndTop(out);
  out << Text(pageError ? kPageHeadline : kNetHeadline) << "</h1>"
      << "<div style=\"font-size:30px;font-weight:normal;color:rgba(255,255,255,0.85);text-align:left;"
         "padding-top:15px;padding-left:143px\">";
  WriteNameAndCode(out, code);
  out << "&nbsp;&nbsp;&nbsp;&nbsp;" << Text(pageError ? kPageAdvice : kNetAdvice) << "</div>";
  WriteRetryFooter(out, "color:#fff;margin-top:50vh", url);
  return out.str();
}

std::string BuildProcessGoneErrorPage(const std::string& url, cef_termination_status_t status) {
  // The framework's names of the ends, as the network errors show theirs.
  constexpr std::array<std::string_view, 4> kStatusNames = {"TS_ABNORMAL_TERMINATION", "TS_PROCESS_WAS_KILLED",
                                                            "TS_PROCESS_CRASHED", "TS_PROCESS_OOM"};
  // The status value is used as an index into the names. A status of 2 shows "TS_PROCESS_CRASHED",
  // and any value of 4 or more shows "UNKNOWN".
  const auto index = static_cast<std::size_t>(status);
  std::ostringstream out;
  WriteHead(out);
  CloseHead(out, "image/png", error_page_pictures::NetworkBackgroundPng());
  WriteNetScriptAndTop(out);
  out << Text(kPageHeadline) << "</h1>"
      << "<div style=\"font-size:30px;font-weight:normal;color:rgba(255,255,255,0.85);text-align:left;"
         "padding-top:15px;padding-left:143px\">"
      << (index < kStatusNames.size() ? kStatusNames[index] : "UNKNOWN") << "&nbsp;&nbsp;&nbsp;&nbsp;"
      << Text(status == TS_PROCESS_OOM ? kMemoryAdvice : kStoppedAdvice) << "</div>";
  WriteRetryFooter(out, "color:#fff;margin-top:50vh", url);
  return out.str();
}

std::string BuildCertErrorPage(const std::string& url, int code) {
  std::ostringstream out;
  WriteHead(out);
  CloseHead(out, "image/jpeg", error_page_pictures::CertificateBackgroundJpeg());
  // A code above the certificate range gets the network layout and texts on the certificate
  // picture, with centered 18px text and the retry footer higher up at 26vh.
  if (code > kFirstCertificateError) {
    WriteNetScriptAndTop(out);
    out << Text(kNetHeadline)
        << "</h1><div style=\"font-size:18px;font-weight:normal;color:#fff;text-align:center;"
           "padding-top:15px\">";
    WriteNameAndCode(out, code);
    out << "&nbsp;&nbsp;&nbsp;&nbsp;" << Text(kNetAdvice) << "</div>";
    WriteRetryFooter(out, "color:#fff;margin-top:26vh", url);
    return out.str();
  }
  // The opening tag shared by the name line and the advice line of the certificate layout.
  constexpr std::string_view kLine =
      "<div style=\"font-size:18px;font-weight:normal;color:#fff;text-align:center;"
      "padding-top:12px\">";
  // Continue first lets this host's certificate through once, then loads
  // the address again.
  out << "function ContinueButtonClick(url){QnApp.Continue();if(window.errorPageController){"
         "errorPageController.reloadButtonClick();}else{location=url;}}"
      << kWindowScript << "</script></head><body>"
      << "<div class=\"logo\" style=\"padding:22px;margin:25px 25px 0px 25px\"></div>" << kH1 << Text(kCertHeadline)
      << "</h1>" << kLine;
  // Shows the certificate error's name and code, for example "ERR_CERT_DATE_INVALID(-201)".
  WriteNameAndCode(out, code);
  // Back steps one entry back in the history. Continue passes the address through UrlArgument, so
  // a non-web address becomes "about:blank" here too.
  out << "</div>" << kLine << Text(kCertAdvice) << "</div>"
      << "<footer style=\"color:#fff;margin-top:18vh\"><button class=\"exit\" onclick=\"javascript:history.go(-1);\">"
      << Text(kBack) << "</button><button class=\"refresh\" onclick=\"ContinueButtonClick(" << UrlArgument(url)
      << ")\">" << Text(kContinue) << "</button></footer></body></html>";
  // The certificate page has no retry button; this footer already closed the body and the
  // document.
  return out.str();
}
