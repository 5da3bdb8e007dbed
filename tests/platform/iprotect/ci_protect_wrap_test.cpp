/*
 * Exercises CiProtectWrap, which keeps password fields by id. InitInstance makes or empties a
 * field, SetFocus sends InputCharacter and EraseCharacter to it, and SetProperty sets its rules,
 * which Verify, GetDegree and getMeasureValue then judge. getValue seals the text with the key set
 * by SetPublicKey, RSA or SM2, and the tests open it with their own private key to check the exact
 * plaintext. PNG soft keyboards turn a click on a cell into a key of a shuffled layout, and Poll
 * waits until the field changes from the caller's last state, a timeout passes, or focus leaves.
 * Each string and keyboard the tests get back is released with FreeMemory, and SetUp makes "pwd"
 * before every test.
 */
#include "iprotect/ci_protect_wrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "iprotect/error_codes.h"
#include "test_rsa.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Out-parameters for the calls that report failure: code takes the error number, and the tests
// print buffer as the message text when an assertion fails.
struct ErrorPair {
  int code = 0;
  char buffer[iprotect::kMessageBufferSize] = {};
  // message points into this object's own buffer. A copy of an ErrorPair would keep pointing at
  // the original's buffer, so each one is used where it was made.
  char* message = buffer;
};

struct PollResult {
  bool ok = false;
  // Stays -1, with ok false, until Poll writes the length.
  int length = -1;
  std::string degree;
};

class CiProtectWrapTest : public testing::Test {
 protected:
  void SetUp() override { m_wrap.InitInstance("pwd"); }

  void Type(const std::u32string& text) {
    // Stops the test at the first refused character, so callers know every character reached the
    // focused field.
    for (const char32_t c : text) ASSERT_TRUE(m_wrap.InputCharacter(c));
  }

  std::string Degree(const char* id = "pwd") {
    char* degree = m_wrap.GetDegree(id);
    // "(null)" keeps a null result comparable as a string.
    if (degree == nullptr) return "(null)";
    // The copy is taken before FreeMemory releases the wrapper's string.
    std::string copy(degree);
    m_wrap.FreeMemory(degree);
    return copy;
  }

  PollResult Poll(const char* id, int lastLength, const char* lastDegree) {
    char buffer[iprotect::kMessageBufferSize] = {};
    char* degree = buffer;
    PollResult result;
    // degree starts out pointing at a zeroed local buffer, and result.degree is read from that
    // buffer afterwards. lastLength and lastDegree are the state the caller saw last.
    result.ok = m_wrap.Poll(id, lastLength, lastDegree, result.length, &degree);
    result.degree = buffer;
    return result;
  }

  // A Poll on another thread, started now.
  std::future<PollResult> PollLater(const char* id, int lastLength, const char* lastDegree) {
    // id and lastDegree are captured as pointers; the string literals the tests pass outlive the
    // future. std::launch::async starts a real thread, so the poll can wait while the main thread
    // acts.
    return std::async(std::launch::async, [=, this] { return Poll(id, lastLength, lastDegree); });
  }

  // One wrapper per test, so fields, focus and keyboards never carry from one test to the next.
  CiProtectWrap m_wrap;
};

TEST_F(CiProtectWrapTest, InputGoesOnlyToTheFocusedField) {
  // "pwd" exists, but with nothing focused the input is refused.
  EXPECT_FALSE(m_wrap.InputCharacter(U'a'));
  m_wrap.InitInstance("other");
  m_wrap.SetFocus("pwd");
  Type(U"ab3");
  EXPECT_EQ(m_wrap.GetLength("pwd"), 3);
  EXPECT_EQ(m_wrap.GetLength("other"), 0);
  // Erases the last character of the focused field, so the length goes from 3 to 2.
  EXPECT_TRUE(m_wrap.EraseCharacter());
  EXPECT_EQ(m_wrap.GetLength("pwd"), 2);
  m_wrap.KillFocus("pwd");
  EXPECT_FALSE(m_wrap.InputCharacter(U'a'));
  m_wrap.Clear("pwd");
  EXPECT_EQ(m_wrap.GetLength("pwd"), 0);
  // An emptied field has nothing to erase.
  EXPECT_FALSE(m_wrap.EraseCharacter());
}

TEST_F(CiProtectWrapTest, FieldsRefuseControlCharactersAndInputBeyondMaxLength) {
  // With max-length "3", the field accepts at most three characters.
  m_wrap.SetProperty("pwd", "max-length", "3");
  m_wrap.SetFocus("pwd");
  // Line feed and DEL are control characters and are refused.
  EXPECT_FALSE(m_wrap.InputCharacter(U'\n'));
  EXPECT_FALSE(m_wrap.InputCharacter(U'\x7f'));
  // The limit counts characters, not UTF-8 bytes: these three are 1, 2 and 3 bytes long, six bytes
  // in all, and the next character is still refused.
  Type(U"a\u00e9\u4e2d");
  EXPECT_FALSE(m_wrap.InputCharacter(U'x'));
  EXPECT_EQ(m_wrap.GetLength("pwd"), 3);
}

TEST_F(CiProtectWrapTest, UnknownFieldsAnswerNothing) {
  ErrorPair error;
  EXPECT_EQ(m_wrap.GetLength("nope"), 0);
  EXPECT_EQ(m_wrap.GetDegree("nope"), nullptr);
  EXPECT_EQ(m_wrap.getMeasureValue("nope"), nullptr);
  EXPECT_EQ(m_wrap.Verify("nope"), iprotect::kParameterInvalid);
  // getValue reports failure both by returning null and through error.code.
  EXPECT_EQ(m_wrap.getValue("nope", error.code, &error.message), nullptr);
  EXPECT_EQ(error.code, iprotect::kParameterInvalid);
  // Focus on an unknown field leaves no field to type into.
  m_wrap.SetFocus("nope");
  EXPECT_FALSE(m_wrap.InputCharacter(U'a'));
}

struct VerifyCase {
  const char* key;  // an option set before typing, or null
  const char* value;
  std::u32string typed;
  // The result Verify must return.
  int expected;
};

TEST_F(CiProtectWrapTest, VerifyAppliesTheRulesInOrder) {
  // By the cases, three characters are too short by default while six and eight pass. Runs such as
  // repeated, ascending or descending characters count as simple, and the dictionary match ignores
  // case: "qwerty12" hits "Qwerty12", while "qwerty123" is not listed and passes.
  const VerifyCase cases[] = {
      {nullptr, nullptr, U"", iprotect::kContentEmpty},
      {nullptr, nullptr, U"ab1", iprotect::kContentTooShort},
      {nullptr, nullptr, U"abc12345", iprotect::kNoError},
      {nullptr, nullptr, U"p\u00e4ss12", iprotect::kContentNotAccepted},  // not printable ASCII
      {"accept-regexp", "[0-9]+", U"abc123", iprotect::kContentNotAccepted},
      {"accept-regexp", "[0-9]+", U"904172", iprotect::kNoError},
      {"accept-regexp", "([", U"abc123", iprotect::kContentRuleUnknown},
      {"required-content-type", "4", U"abc123", iprotect::kContentTypeMismatch},
      {"required-content-type", "7", U"abC123", iprotect::kNoError},
      {nullptr, nullptr, U"aaaaaa", iprotect::kContentSimple},
      {nullptr, nullptr, U"123456", iprotect::kContentSimple},
      {nullptr, nullptr, U"fedcba", iprotect::kContentSimple},
      {"dictionary-filter", "letmein1,Qwerty12", U"qwerty12", iprotect::kContentInDictionary},
      {"dictionary-filter", "letmein1,Qwerty12", U"qwerty123", iprotect::kNoError},
      {"min-length", "8", U"abc1234", iprotect::kContentTooShort},
  };
  for (const VerifyCase& c : cases) {
    // Each case starts again with InitInstance and expects no property of the previous case to
    // remain, for example the broken regexp.
    m_wrap.InitInstance("pwd");
    if (c.key != nullptr) m_wrap.SetProperty("pwd", c.key, c.value);
    m_wrap.SetFocus("pwd");
    Type(c.typed);
    // The message names the key and the typed length, because a u32string cannot be streamed.
    EXPECT_EQ(m_wrap.Verify("pwd"), c.expected) << (c.key ? c.key : "") << " " << c.typed.size();
  }
}

struct DegreeCase {
  const char* rule;
  std::u32string typed;
  const char* degree;
};

TEST_F(CiProtectWrapTest, DegreeGradesTheCharacterClasses) {
  // The same text "aC1!xyz" grades 2, 3 or 4 under rule_2, rule_3 and rule_4, and empty text
  // grades "0". The three-character "aB1" grades only 1 even though it has three classes.
  const DegreeCase cases[] = {
      {"rule_3", U"", "0"},       {"rule_3", U"aB1", "1"},     {"rule_3", U"abcdef", "1"},  {"rule_3", U"abc123", "2"},
      {"rule_3", U"abC123", "3"}, {"rule_3", U"aC1!xyz", "3"}, {"rule_4", U"aC1!xyz", "4"}, {"rule_2", U"aC1!xyz", "2"},
  };
  for (const DegreeCase& c : cases) {
    m_wrap.InitInstance("pwd");
    m_wrap.SetProperty("pwd", "degree-rule", c.rule);
    m_wrap.SetFocus("pwd");
    Type(c.typed);
    EXPECT_EQ(Degree(), c.degree) << c.rule << " " << c.typed.size();
  }
  // The measure is read after the loop, so the field still holds the last case's seven characters,
  // "aC1!xyz".
  char* measure = m_wrap.getMeasureValue("pwd");
  ASSERT_NE(measure, nullptr);
  EXPECT_EQ(std::string(measure), "45");  // 7 characters of 95 possible: 7 * log2(95)
  m_wrap.FreeMemory(measure);
}

TEST_F(CiProtectWrapTest, ValueIsSealedForTheServer) {
  ErrorPair error;
  // The Base64 DER public half of the tests' RSA key; Key2048().Open uses the private half.
  const std::string der = iprotect_test::Key2048().DerBase64();
  ASSERT_TRUE(m_wrap.SetPublicKey("pwd", 0, "der", der.c_str(), "", error.code, &error.message));
  m_wrap.SetProperty("pwd", "anti-replay-factor", "srv-123");
  // The key and factor are set, but nothing has been typed yet.
  EXPECT_EQ(m_wrap.getValue("pwd", error.code, &error.message), nullptr);
  EXPECT_EQ(error.code, iprotect::kContentEmpty);

  m_wrap.SetFocus("pwd");
  Type(U"s3cr\u00e9t!");
  char* value = m_wrap.getValue("pwd", error.code, &error.message);
  ASSERT_NE(value, nullptr) << error.buffer;
  // The plaintext is the anti-replay factor, one NUL byte, then the text in UTF-8, where é is C3
  // A9. The NUL is appended as a char because a string literal would end at it.
  EXPECT_EQ(iprotect_test::Key2048().Open(value), std::string("srv-123") + '\0' + "s3cr\xc3\xa9t!");
  m_wrap.FreeMemory(value);

  // With sha256 conversion, the part after the NUL becomes the hex SHA-256 of account, salt and
  // typed text joined in that order.
  m_wrap.SetProperty("pwd", "plaintext-convert-type", "sha256");
  m_wrap.SetProperty("pwd", "account", "alice");
  m_wrap.SetProperty("pwd", "salt", "NaCl");
  value = m_wrap.getValue("pwd", error.code, &error.message);
  ASSERT_NE(value, nullptr) << error.buffer;
  EXPECT_EQ(iprotect_test::Key2048().Open(value),
            std::string("srv-123") + '\0' + iprotect_test::Sha256Hex("aliceNaCls3cr\xc3\xa9t!"));
  m_wrap.FreeMemory(value);

  m_wrap.SetProperty("pwd", "plaintext-convert-type", "rot13");
  // An unknown conversion name fails the whole getValue, not only the conversion.
  EXPECT_EQ(m_wrap.getValue("pwd", error.code, &error.message), nullptr);
  EXPECT_EQ(error.code, iprotect::kConvertTypeInvalid);
}

TEST_F(CiProtectWrapTest, InitInstanceAgainEmptiesTheField) {
  m_wrap.SetFocus("pwd");
  Type(U"abc");
  m_wrap.InitInstance("pwd");
  EXPECT_EQ(m_wrap.GetLength("pwd"), 0);
}

// The characters under each cell of a soft keyboard's lower-case image, row
// by row, found by clicking each cell of an emptied field and opening what
// the library seals; U'\b' for the erase key, 0 for an empty cell.
std::u32string SoftKeyboardCells(CiProtectWrap& wrap, int kbdid, const char* kind, int cells) {
  using Layout = iprotect::SoftKeyboardLayout;
  std::u32string found;
  for (int cell = 0; cell < cells; ++cell) {
    // Each cell is a kKeySize square in rows of ten, and the click lands at its centre. Cell 23,
    // for example, is column 3 of row 2, so x = 3 * kKeySize + kKeySize / 2.
    const int x = (cell % 10) * Layout::kKeySize + Layout::kKeySize / 2;
    const int y = (cell / 10) * Layout::kKeySize + Layout::kKeySize / 2;
    // The field is emptied before each click, so the sealed text ends with exactly this click's
    // key.
    wrap.Clear("pwd");
    ErrorPair error;
    if (!wrap.SetPngSoftKeyboardPosition("pwd", kbdid, kind, x, y, error.code, &error.message)) {
      // A refused click marks an empty cell.
      found.push_back(0);
      continue;
    }
    char* value = wrap.getValue("pwd", error.code, &error.message);
    // The click was accepted, but the field is still empty.
    if (value == nullptr) {
      found.push_back(U'\b');  // nothing typed: the erase key
      continue;
    }
    const std::string opened = iprotect_test::Key2048().Open(value).value_or("");
    wrap.FreeMemory(value);
    // '?' marks a value that could not be opened. Going through unsigned char keeps a byte of 0x80
    // or more from sign-extending.
    found.push_back(opened.empty() ? U'?' : static_cast<char32_t>(static_cast<unsigned char>(opened.back())));
  }
  return found;
}

TEST_F(CiProtectWrapTest, SoftKeyboardClicksTypeTheKeysOfAShuffledLayout) {
  ErrorPair error;
  const std::string der = iprotect_test::Key2048().DerBase64();
  ASSERT_TRUE(m_wrap.SetPublicKey("pwd", 0, "der", der.c_str(), "", error.code, &error.message));
  m_wrap.SetProperty("pwd", "anti-replay-type", "none");
  _SOFT_KEYBOARD* first = m_wrap.CreatePngSoftKeyboard("pwd", "");
  _SOFT_KEYBOARD* second = m_wrap.CreatePngSoftKeyboard("pwd", "");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Each keyboard gets its own id.
  EXPECT_NE(first->kbdid, second->kbdid);
  for (_SOFT_KEYBOARD* keyboard : {first, second}) {
    ASSERT_NE(keyboard->lower, nullptr);
    ASSERT_NE(keyboard->upper, nullptr);
    // Base64 of a PNG: its signature encodes as "iVBORw0KGgo".
    EXPECT_TRUE(std::string(keyboard->lower).starts_with("iVBORw0KGgo"));
    // The upper-case image differs from the lower-case one.
    EXPECT_NE(std::string(keyboard->lower), std::string(keyboard->upper));
  }

  // 10 digits, 26 letters, 32 symbols and the erase key in a 10 x 7 grid.
  const std::u32string lower = SoftKeyboardCells(m_wrap, first->kbdid, "lower", 70);
  const std::u32string upper = SoftKeyboardCells(m_wrap, first->kbdid, "upper", 70);
  std::u32string sorted = lower;
  std::sort(sorted.begin(), sorted.end());
  std::u32string expected = U"\b0123456789abcdefghijklmnopqrstuvwxyz!@#$%^&*()-_=+[]{};:'\",.<>/?\\|`~";
  expected.push_back(0);
  // Both sides are sorted, so the comparison checks the set of keys and ignores the shuffled
  // order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(lower.back(), 0);  // the cell after the last key is empty
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char32_t l = lower[i];
    // The upper image keeps the same layout: letters become capitals and every other key stays
    // where it is.
    EXPECT_EQ(upper[i], l >= U'a' && l <= U'z' ? l - U'a' + U'A' : l) << i;
  }
  // The second keyboard's layout differs from the first's.
  EXPECT_NE(SoftKeyboardCells(m_wrap, second->kbdid, "lower", 70), lower);

  // Outside the image, an unknown image, another field's keyboard.
  m_wrap.InitInstance("other");
  EXPECT_FALSE(m_wrap.SetPngSoftKeyboardPosition("pwd", first->kbdid, "lower", 400, 5, error.code, &error.message));
  EXPECT_FALSE(m_wrap.SetPngSoftKeyboardPosition("pwd", first->kbdid, "middle", 5, 5, error.code, &error.message));
  EXPECT_FALSE(m_wrap.SetPngSoftKeyboardPosition("other", first->kbdid, "lower", 5, 5, error.code, &error.message));
  // Only the last refusal's code is checked.
  EXPECT_EQ(error.code, iprotect::kParameterInvalid);
  // The id is saved before the keyboards are released.
  const int firstId = first->kbdid;
  for (_SOFT_KEYBOARD* keyboard : {first, second}) {
    // Each keyboard needs both of its images and the struct itself released with FreeMemory.
    m_wrap.FreeMemory(keyboard->lower);
    m_wrap.FreeMemory(keyboard->upper);
    m_wrap.FreeMemory(keyboard);
  }
  // A field made again has no keyboards left.
  m_wrap.InitInstance("pwd");
  // The keyboard made before InitInstance no longer types into the field.
  EXPECT_FALSE(m_wrap.SetPngSoftKeyboardPosition("pwd", firstId, "lower", 5, 5, error.code, &error.message));
  EXPECT_EQ(m_wrap.CreatePngSoftKeyboard("nope", ""), nullptr);
}

TEST_F(CiProtectWrapTest, NumberSoftKeyboardHasDigitsAndErase) {
  _SOFT_KEYBOARD* keyboard = m_wrap.CreatePngSoftKeyboard("pwd", "number");
  ASSERT_NE(keyboard, nullptr);
  ErrorPair error;
  int typed = 0;
  // 4 x 3 cells: ten digits, the erase key, one empty cell.
  for (int cell = 0; cell < 12; ++cell) {
    const int size = iprotect::SoftKeyboardLayout::kKeySize;
    if (m_wrap.SetPngSoftKeyboardPosition("pwd", keyboard->kbdid, "lower", (cell % 4) * size + 3, (cell / 4) * size + 3,
                                          error.code, &error.message)) {
      ++typed;
    }
  }
  // Every cell but the empty one accepts the click.
  EXPECT_EQ(typed, 11);
  EXPECT_GE(m_wrap.GetLength("pwd"), 8);  // ten digits less what the erase key took back
  EXPECT_LE(m_wrap.GetLength("pwd"), 10);
  m_wrap.FreeMemory(keyboard->lower);
  m_wrap.FreeMemory(keyboard->upper);
  m_wrap.FreeMemory(keyboard);
}

TEST_F(CiProtectWrapTest, ValueIsSealedWithSm2ForAnSm2Key) {
  const iprotect_test::TestSm2Key key;
  ErrorPair error;
  // The same key is given as a hex point and as Base64 DER, each on a field made again, together
  // with the SHA-256 hex of the key text.
  for (const std::string& value : {key.PointHex(), key.DerBase64()}) {
    m_wrap.InitInstance("pwd");
    m_wrap.SetProperty("pwd", "anti-replay-factor", "f-9");
    ASSERT_TRUE(m_wrap.SetPublicKey("pwd", 0, "sm2", value.c_str(), iprotect_test::Sha256Hex(value).c_str(), error.code,
                                    &error.message))
        << error.buffer;
    m_wrap.SetFocus("pwd");
    Type(U"p\u00e4ss\u4e2d1");
    char* sealed = m_wrap.getValue("pwd", error.code, &error.message);
    ASSERT_NE(sealed, nullptr) << error.buffer;
    // ä and 中 in UTF-8. The literal is split so the '1' is not read as part of the hex escape
    // \xad.
    EXPECT_EQ(key.Open(sealed), std::string("f-9") + '\0' +
                                    "p\xc3\xa4ss\xe4\xb8\xad"
                                    "1");
    m_wrap.FreeMemory(sealed);
  }
  // A point this short is refused as a bad format, and an RSA key given as sm2 as unusable.
  EXPECT_FALSE(m_wrap.SetPublicKey("pwd", 0, "sm2", "04ABCD", "", error.code, &error.message));
  EXPECT_EQ(error.code, iprotect::kKeyFormatInvalid);
  const std::string rsa = iprotect_test::Key2048().DerBase64();
  EXPECT_FALSE(m_wrap.SetPublicKey("pwd", 0, "sm2", rsa.c_str(), "", error.code, &error.message));
  EXPECT_EQ(error.code, iprotect::kKeyUnusable);
}

TEST_F(CiProtectWrapTest, PollAnswersAtOnceForAFieldWithoutFocus) {
  const auto start = Clock::now();
  // No field has focus, then an unknown field, then focus on another field; all three answer
  // false, and the 500 ms bound shows none of them waited.
  EXPECT_FALSE(Poll("pwd", 0, "").ok);
  EXPECT_FALSE(Poll("nope", 0, "").ok);
  m_wrap.InitInstance("other");
  m_wrap.SetFocus("other");
  EXPECT_FALSE(Poll("pwd", 0, "").ok);
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST_F(CiProtectWrapTest, PollAnswersAtOnceWhenTheCallerIsBehind) {
  m_wrap.SetFocus("pwd");
  Type(U"ab");
  const auto start = Clock::now();
  // The caller's state of length 0 and degree "0" differs from the field's 2 and "1", so Poll
  // answers at once with the current state.
  const PollResult result = Poll("pwd", 0, "0");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.length, 2);
  EXPECT_EQ(result.degree, "1");
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST_F(CiProtectWrapTest, PollWaitsForTheTimeOutWhenNothingChanges) {
  m_wrap.SetPollTimeout(100ms);
  m_wrap.SetFocus("pwd");
  const auto start = Clock::now();
  // When the timeout passes, the result is still ok and reports the unchanged state.
  const PollResult result = Poll("pwd", 0, "0");
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.length, 0);
  EXPECT_EQ(result.degree, "0");
}

TEST_F(CiProtectWrapTest, PollWakesWhenAKeyIsTyped) {
  m_wrap.SetPollTimeout(30s);
  m_wrap.SetFocus("pwd");
  std::future<PollResult> polled = PollLater("pwd", 0, "0");
  // The pause lets the poll start waiting before the key arrives. A key typed earlier would still
  // pass, through the behind case.
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(m_wrap.InputCharacter(U'x'));
  // Five seconds is far below the 30 s timeout, so a ready future means the key woke the poll.
  ASSERT_EQ(polled.wait_for(5s), std::future_status::ready);
  const PollResult result = polled.get();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.length, 1);
  EXPECT_EQ(result.degree, "1");
}

// KillFocus, UnInstance and a focus moving elsewhere each end a waiting
// Poll at once, so a poll thread is never left behind on a dead field.
TEST_F(CiProtectWrapTest, PollWakesWhenTheFieldLosesFocusOrGoes) {
  const std::function<void(CiProtectWrap&)> wakers[] = {
      [](CiProtectWrap& wrap) { wrap.KillFocus("pwd"); },
      [](CiProtectWrap& wrap) { wrap.UnInstance("pwd"); },
      [](CiProtectWrap& wrap) { wrap.SetFocus("other"); },
  };
  m_wrap.SetPollTimeout(30s);
  for (const auto& wake : wakers) {
    // Both fields are made again each round, because UnInstance removed "pwd".
    m_wrap.InitInstance("pwd");
    m_wrap.InitInstance("other");
    m_wrap.SetFocus("pwd");
    std::future<PollResult> polled = PollLater("pwd", 0, "0");
    std::this_thread::sleep_for(50ms);
    wake(m_wrap);
    ASSERT_EQ(polled.wait_for(5s), std::future_status::ready);
    // A poll woken by losing the field reports false.
    EXPECT_FALSE(polled.get().ok);
  }
}

TEST_F(CiProtectWrapTest, KillFocusOfAnotherFieldKeepsTheFocus) {
  m_wrap.InitInstance("other");
  m_wrap.SetFocus("pwd");
  // KillFocus naming a field that lacks focus leaves "pwd" focused.
  m_wrap.KillFocus("other");
  EXPECT_TRUE(m_wrap.InputCharacter(U'a'));
}

}  // namespace
