#pragma once
// The layer's own report of where a page's keyboard focus is. Only the web
// process knows whether the focused element takes text; keys reach the
// browser side first, and its keyboard handler must tell a Backspace that
// deletes a character from one that would act on the page
// (CefKeyEvent::focus_on_editable_field). The web process watches focus
// changes in every frame, in a script world of its own, and reports each
// change of the answer; the browser's view keeps the last one.
#include <string_view>

// Web process -> browser side: argument 0, a bool: the focused element of
// the sending page takes text (a text input, a text area or editable
// content that is neither read-only nor disabled).
inline constexpr std::string_view kEditableFocusMessage = "cef-editable-focus";
