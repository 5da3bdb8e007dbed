/*
 * Checks that JsCallResult's factories fill the result, code and message texts in that order, and
 * pins each js_error code text.
 */
#include "protocol/js_call_result.h"

#include <gtest/gtest.h>

namespace {

TEST(JsCallResultTest, FactoriesFillTheThreeTexts) {
  EXPECT_EQ(JsCallResult::Success("1.0.0.1"), (JsCallResult{"1.0.0.1", "", ""}));
  EXPECT_TRUE(JsCallResult::Success("").Succeeded());
  EXPECT_EQ(JsCallResult::Failure(js_error::kInvalidInput, "GetVersion is Null"),
            (JsCallResult{"", "E:1001", "GetVersion is Null"}));
  // The numeric code becomes the code text and the third argument the result text.
  EXPECT_EQ(JsCallResult::LibraryFailure(12, "ERROR_PARAMTER_INVALID", "false"),
            (JsCallResult{"false", "12", "ERROR_PARAMTER_INVALID"}));
  // Code 0 still fails, so Succeeded does not read the code's value.
  EXPECT_FALSE(JsCallResult::LibraryFailure(0, "").Succeeded());
}

TEST(JsCallResultTest, ErrorCodeTexts) {
  EXPECT_EQ(js_error::kLibraryCallFailed, "E:1000");
  EXPECT_EQ(js_error::kInvalidInput, "E:1001");
  EXPECT_EQ(js_error::kSoftKeyboardFailed, "E:1002");
  EXPECT_EQ(js_error::kOpenWindowFailed, "E:99");
  EXPECT_EQ(js_error::kRegistryReadSucceeded, "E:0000");
}

}  // namespace
