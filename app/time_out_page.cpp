/*
 * Builds the connection-timeout page as a self-contained HTML data URL. The language index picks
 * the heading and the hint, the main URL is HTML-escaped and shown as text, and the whole document
 * is percent-encoded.
 */
#include "app/time_out_page.h"

#include <array>
#include <cstdio>

#include "win32/code_page.h"

namespace {

// Indexed by language in the same order as kHint: 0, 1, 2.
constexpr std::array<const char*, 3> kHeading = {"无法连接到网上银行", "無法連接到網上銀行",
                                                 "The online banking service could not be reached"};
constexpr std::array<const char*, 3> kHint = {"请检查网络连接后重新启动客户端。", "請檢查網絡連接後重新啟動客戶端。",
                                              "Check the network connection and start the client again."};

// Every byte outside the unreserved characters as %XX, so the page survives
// any URL parser.
std::string PercentEncode(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      // Each byte becomes three characters plus the terminator: a space (0x20) gives %20, and each
      // UTF-8 byte of a Chinese character gets its own %XX.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string TimeOutPageDataUrl(const std::wstring& mainUrl, int language) {
  // Any language outside 0..2, such as -1 or 3, falls back to index 0.
  const std::size_t i = language >= 0 && language < 3 ? static_cast<std::size_t>(language) : 0;
  const std::string html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + kHeading[i] +
                           "</title></head><body style=\"font-family:sans-serif;margin:48px\"><h2>" + kHeading[i] +
                           "</h2><p>" + kHint[i] + "</p><p style=\"color:#888\">" +
                           HtmlEscape(win32::WideToUtf8(mainUrl)) + "</p></body></html>";
  // Because every byte outside the unreserved set is encoded, characters of the HTML such as '#',
  // '%' and spaces are not read as URL syntax.
  return "data:text/html;charset=utf-8," + PercentEncode(html);
}
