/*
 * Gives IMainWindow's signing and enrollment calls a default that always fails with a library-call
 * error, so a window without those features need not override them.
 */
#include "browser/main_window.h"

#include "protocol/js_call_result.h"

JsCallResult IMainWindow::RunSigningCall(int, const JsParamMapW&) {
  return JsCallResult::Failure(js_error::kLibraryCallFailed, "no signing in this window");
}

JsCallResult IMainWindow::RunEnrollmentCall(const std::string&, const JsParamMapA&) {
  return JsCallResult::Failure(js_error::kLibraryCallFailed, "no enrollment in this window");
}
