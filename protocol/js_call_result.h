#pragma once
// The result every answering function of the script objects gives a page, and
// every reply hands to a page's callback: three texts, in this order. The
// browser side sends the same three texts as the reply message's arguments.
// Making the script object from it is the render layer's business.
#include <string>
#include <string_view>

// Error code texts of `errorcode`. The input-protection library's own codes
// travel as their decimal text instead.
namespace js_error {
inline constexpr std::string_view kLibraryCallFailed = "E:1000";
inline constexpr std::string_view kInvalidInput = "E:1001";  // or the value is unavailable
inline constexpr std::string_view kSoftKeyboardFailed = "E:1002";
inline constexpr std::string_view kOpenWindowFailed = "E:99";
inline constexpr std::string_view kRegistryReadSucceeded = "E:0000";
}  // namespace js_error

struct JsCallResult {
  std::string retval;
  std::string errorcode;  // empty on success
  std::string errormsg;   // empty on success

  static JsCallResult Success(std::string retval) { return {std::move(retval), {}, {}}; }
  static JsCallResult Failure(std::string_view errorcode, std::string errormsg, std::string retval = {}) {
    return {std::move(retval), std::string(errorcode), std::move(errormsg)};
  }
  // A failure reported by the input-protection library: its code as decimal
  // text and the message it wrote.
  static JsCallResult LibraryFailure(int code, std::string errormsg, std::string retval = {}) {
    return {std::move(retval), std::to_string(code), std::move(errormsg)};
  }

  bool Succeeded() const { return errorcode.empty(); }
  bool operator==(const JsCallResult&) const = default;
};
