// The PIN prompt client against stand-in programs that speak (or break) the
// Assuan protocol.
#include "isign/pin_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "isign/failure.h"
#include "isign/secret_text.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.File(name);
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0700);
  return path;
}

TEST(PinEntryTest, EscapesWhatAssuanReserves) {
  EXPECT_EQ(isign::AssuanEscape("50% of\nkey\r"), "50%25 of%0Akey%0D");
  EXPECT_EQ(isign::AssuanEscape("plain"), "plain");
}

TEST(PinEntryTest, DecodesTheAnsweredPinAndSendsTheTexts) {
  TempDir dir;
  const std::string program = Script(dir, "pinentry", R"sh(echo "OK hello"
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$(dirname "$0")/seen"
  case "$line" in
    GETPIN) echo "S PROGRESS"; echo "D 12%2534 x"; echo OK ;;
    BYE) echo OK; exit 0 ;;
    *) echo OK ;;
  esac
done
)sh");
  const isign::SecretText pin = isign::PinEntry(program).Ask({"Key \"A\"\nsecond line", "PIN:", ""});
  EXPECT_EQ(pin.view(), "12%34 x");
  EXPECT_EQ(testing_support::ReadFile(dir.File("seen")),
            "SETDESC Key \"A\"%0Asecond line\nSETPROMPT PIN:\nGETPIN\nBYE\n");
}

// The PIN lives in locked memory of its own, and clearing it (or moving to
// a larger block as it grows, or moving it away) leaves none of its
// characters behind where it was.
TEST(SecretTextTest, APinStaysInLockedMemoryAndIsWipedWhereItWas) {
  isign::SecretText pin;
  for (const char c : std::string("123456")) pin.Append(c);
  EXPECT_EQ(pin.view(), "123456");
  EXPECT_TRUE(pin.Locked());
  const char* held = pin.data();
  pin.Clear();
  EXPECT_TRUE(pin.empty());
  EXPECT_EQ(std::string(held, 6), std::string(6, '\0'));

  // Past its first block: all of it moves, and reads back whole.
  std::string longer;
  for (int i = 0; i < 5000; ++i) longer += static_cast<char>('0' + i % 10);
  for (const char c : longer) pin.Append(c);
  EXPECT_EQ(pin.view(), longer);
  EXPECT_TRUE(pin.Locked());

  isign::SecretText moved = std::move(pin);
  EXPECT_EQ(moved.view(), longer);
  EXPECT_TRUE(pin.empty());
}

TEST(PinEntryTest, FailuresOfTheProgramAreFailures) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string body;
    const char* expected;
  };
  const Case cases[] = {
      {"cancels",
       "echo OK; while read -r l; do case $l in GETPIN) echo 'ERR 83886179 cancelled';; *) echo OK;; esac; done\n",
       "cancelled"},
      {"empty", "echo OK; while read -r l; do case $l in GETPIN) echo OK;; *) echo OK;; esac; done\n", "no PIN"},
      {"exits", "echo OK; exit 0\n", "stopped answering"},
      {"refuses", "echo 'ERR 1 no'\n", "refused"},
      {"babbles", "echo 'HELLO THERE'\n", "unexpected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = Script(dir, c.name, c.body);
    try {
      isign::PinEntry(program).Ask({"desc", "PIN:", ""});
      ADD_FAILURE() << "no failure";
    } catch (const isign::Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.expected), std::string::npos) << failure.what();
    }
  }
  EXPECT_THROW(isign::PinEntry(dir.File("missing")).Ask({}), isign::Failure);
  EXPECT_THROW(isign::PinEntry("").Ask({}), isign::Failure);
}

}  // namespace
