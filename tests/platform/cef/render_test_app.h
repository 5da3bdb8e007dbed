#pragma once
// The vocabulary shared by the gui tests (browser side) and their
// render-process extension: message names and the test extension's script.
namespace cef_test {

// Browser side to page.
constexpr char kCallStored[] = "call-stored";    // [key, retval, errorcode, errormsg]
constexpr char kEcho[] = "echo";                 // any arguments, sent back as they came
constexpr char kAllowOrigin[] = "allow-origin";  // [origin]
constexpr char kPong[] = "pong";                 // [] answers a ping
// Page to browser side.
constexpr char kStored[] = "stored";    // [key]
constexpr char kCalled[] = "called";    // [key, context valid, callback ran]
constexpr char kAllowed[] = "allowed";  // [origin]
constexpr char kPing[] = "ping";        // []
// [mode, "freed" or "kept"]: whether the value TestExt.share made went once
// every thread had let go of it (checked by a task posted after those).
constexpr char kShared[] = "shared";

}  // namespace cef_test
