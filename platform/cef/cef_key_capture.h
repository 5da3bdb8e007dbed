#pragma once
// The layer's own addition for protected input: while a page asks for it,
// the keys typed into its browser's view are taken on the browser side before
// WebKit sees them and handed to the page's render-process handler as
// captured keys (OnCapturedKey). They never become DOM events, so neither
// the page's scripts nor its input elements see them. Both halves of the
// exchange live in the layer; these are its two messages.
#include <string_view>

// Web process -> browser side: argument 0, a bool, turns the capture of the
// sending page's view on or off.
inline constexpr std::string_view kKeyCaptureMessage = "cef-key-capture";
// Browser side -> web process: argument 0 the kind (CefCapturedKey::Kind as
// an int), argument 1 the character's code point (0 unless a character).
inline constexpr std::string_view kCapturedKeyMessage = "cef-captured-key";

struct CefCapturedKey {
  enum Kind : int { kCharacter = 0, kErase = 1 };
  Kind kind = kCharacter;
  char32_t character = 0;
};
