/*
 * Maps a file extension to a MIME type through a fixed table built once on first call; the
 * extension is lowercased before the lookup, so "PNG" and "png" both give "image/png".
 */
#include "cef/request/cef_mime.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

CefString CefGetMimeType(const CefString& extension) {
  // What a web front end ships; everything else is the caller's to decide.
  static const std::map<std::string, std::string> kTypes = {
      {"htm", "text/html"},
      {"html", "text/html"},
      {"shtml", "text/html"},
      {"xhtml", "application/xhtml+xml"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"xml", "text/xml"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"eot", "application/vnd.ms-fontobject"},
      {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
  };
  std::string key = extension.ToString();
  // Each byte goes to std::tolower as unsigned char, so a byte at or above 0x80 never reaches it
  // as a negative value.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = kTypes.find(key);
  // An extension the table lacks, such as "jsx", or an empty one gives an empty CefString.
  return it == kTypes.end() ? CefString() : CefString(it->second);
}
