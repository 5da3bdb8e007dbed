// The reader of outside JSON: values by jsoncpp's rules, and every text it
// cannot read, however it fails, answered as "not JSON".
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int depth, const std::string& inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonTextTest, ReadsWhatParsesWithinTheDepthLimitAndNothingElse) {
  struct Case {
    const char* name;
    std::string text;
    bool json;
  } cases[] = {
      {"object", R"({"a":[1,{"b":null}],"c":"d"})", true},
      {"comment and trailing text", "/* x */ {\"a\":1} tail", true},
      {"trailing comma", "[1,2,]", true},
      // A number inside 63 lists is 64 values deep.
      {"at the depth limit", Nested(kJsonDepthLimit - 1, "1"), true},
      {"an object at the depth limit", Nested(kJsonDepthLimit - 2, R"({"a":1})"), true},
      {"one past the depth limit", Nested(kJsonDepthLimit, "1"), false},
      {"an object one past the depth limit", Nested(kJsonDepthLimit - 1, R"({"a":1})"), false},
      {"1,001 deep", Nested(1001), false},
      {"100,000 deep", Nested(100000), false},
      {"100,000 objects deep, cut", std::string(100000, '{'), false},
      {"100,000 deep, unclosed", std::string(100000, '['), false},
      {"cut short", R"({"a":[1,2)", false},
      {"cut inside a string", R"({"a":"bc)", false},
      {"not JSON", "<html>busy</html>", false},
      {"empty", "", false},
      {"bare word", "undefined", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseJsonText(c.text).has_value(), c.json) << c.name;
  }
  const std::optional<Json::Value> value = ParseJsonText(R"({"a":[1,{"b":"x"}]})");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["a"][1]["b"].asString(), "x");
}

TEST(JsonTextTest, TrailingCommasAreRefusedOnlyWhenAsked) {
  for (const char* text : {"[1,2,]", R"({"a":1,})"}) {
    EXPECT_TRUE(ParseJsonText(text, TrailingCommas::kAllowed)) << text;
    EXPECT_FALSE(ParseJsonText(text, TrailingCommas::kRefused)) << text;
  }
}

}  // namespace
