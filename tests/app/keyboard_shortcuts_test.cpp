// The key lists a page may ask the client to press: only arrays of integer
// key codes from 1 to 254.
#include "app/keyboard_shortcuts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyboardShortcutsTest, OnlyArraysOfKeyCodesAreKeys) {
  using Keys = std::vector<unsigned char>;
  struct Case {
    std::string text;
    std::optional<Keys> keys;
  } cases[] = {
      {"[17, 80]", Keys{17, 80}},
      {"[1, 254]", Keys{1, 254}},
      {" [ 65 ] ", Keys{65}},
      {"[]", std::nullopt},
      {"[0]", std::nullopt},
      {"[255]", std::nullopt},
      {"[300]", std::nullopt},
      {"[-17]", std::nullopt},
      {"[17, 1.5]", std::nullopt},
      {"[17, \"80\"]", std::nullopt},
      {"[\"a\"]", std::nullopt},
      {"[true]", std::nullopt},
      {"[null]", std::nullopt},
      {"[[17]]", std::nullopt},
      {"{\"0\": 17}", std::nullopt},
      {"17", std::nullopt},
      {"\"[17]\"", std::nullopt},
      {"[17, 80", std::nullopt},
      {"", std::nullopt},
      {"[4294967313]", std::nullopt},
      // Nesting past the reader's depth limit is no list, and the caller
      // gets its answer.
      {std::string(100000, '[') + std::string(100000, ']'), std::nullopt},
      {std::string(1001, '[') + "17" + std::string(1001, ']'), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseShortcutKeys(c.text), c.keys) << c.text.substr(0, 40);
  }
}

}  // namespace
