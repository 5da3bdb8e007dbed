// The request body the update service gets, and how its answers are read.
#include "update/update_request.h"

#include <gtest/gtest.h>

#include "core/machine_identity.h"
#include "update/update_answer.h"
#include "win32/code_page.h"

namespace {

// Converts the wide JSON that MakeRequestJsonFor builds for a URL to UTF-8, so it can be compared
// with the narrow expected bodies.
std::string Body(const std::wstring& url) { return win32::WideToUtf8(MakeRequestJsonFor(url)); }

// The cases show that members come out ordered by name and that each query piece "k=v" is added or
// replaces the default of that name. A piece without "=" ("middle") is dropped, only the first "="
// splits ("k=a=b"), an empty name is kept, and values stay percent-encoded ("X%20Y").
TEST(UpdateRequestTest, MembersSortedQueryPiecesReplaceThemAndTheFingerprintIsTheTerminal) {
  const std::string id = win32::WideToUtf8(GetMachineFingerprint());
  // The length is checked once, so a fingerprint of the wrong size fails here rather than in every
  // case below.
  ASSERT_EQ(id.size(), 40u);
  struct Case {
    const char* url;
    std::string body;
  } cases[] = {
      {"https://u.example/q.json", "{\"channel\":\"RIRE\",\"terminalID\":\"" + id + "\",\"version\":\"1.0.0\"}\n"},
      {"https://u.example/q.json?version=1.0.0&channel=RIRE&PartyId=ougc_jvqi_7",
       "{\"PartyId\":\"ougc_jvqi_7\",\"channel\":\"RIRE\",\"terminalID\":\"" + id + "\",\"version\":\"1.0.0\"}\n"},
      {"https://u.example/q?a=1&middle&z=2",
       "{\"a\":\"1\",\"channel\":\"RIRE\",\"terminalID\":\"" + id + "\",\"version\":\"1.0.0\",\"z\":\"2\"}\n"},
      {"https://u.example/q?version=9.9&channel=X%20Y&terminalID=mine",
       "{\"channel\":\"X%20Y\",\"terminalID\":\"mine\",\"version\":\"9.9\"}\n"},
      {"https://u.example/q?k=a=b&=empty",
       "{\"\":\"empty\",\"channel\":\"RIRE\",\"k\":\"a=b\",\"terminalID\":\"" + id + "\",\"version\":\"1.0.0\"}\n"},
  };
  // The URL goes into the failure message, so a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(Body(win32::Utf8ToWideLossy(c.url)), c.body) << c.url;
}

// An answer is Accepted only when _Return is exactly six zeros, and both "List" and "list" are
// read. An offer that is not an object, or a field that holds an object or array, makes the whole
// answer NotJson with an empty list, even after a good offer. Empty, truncated and very deeply
// nested input must also come back NotJson.
TEST(UpdateRequestTest, AnswersAreReadAsText) {
  using Kind = UpdateAnswer::Kind;
  struct Case {
    const char* name;
    std::wstring json;
    Kind kind;
    std::size_t items;
  } cases[] = {
      {"success", LR"({"_Return":"000000","List":[{"vType":"Setup","url":"https://u/a.run"}]})", Kind::Accepted, 1},
      {"lower-case list", LR"({"_Return":"000000","list":[{"vType":"PcPatch"},{"vType":"ETheme"}]})", Kind::Accepted,
       2},
      {"no list", LR"({"_Return":"000000"})", Kind::Accepted, 0},
      {"five zeros", LR"({"_Return":"00000","List":[]})", Kind::Rejected, 0},
      {"seven zeros", LR"({"_Return":"0000000","List":[]})", Kind::Rejected, 0},
      {"no _Return", LR"({"List":[]})", Kind::Rejected, 0},
      {"not JSON", L"<html>busy</html>", Kind::NotJson, 0},
      {"an array", L"[1,2]", Kind::NotJson, 0},
      {"List of numbers", LR"({"_Return":"000000","List":[1]})", Kind::NotJson, 0},
      {"List an object", LR"({"_Return":"000000","List":{}})", Kind::NotJson, 0},
      {"an object for text", LR"({"_Return":"000000","List":[{"url":{}}]})", Kind::NotJson, 0},
      {"a good offer before a bad one", LR"({"_Return":"000000","List":[{"vType":"Setup"},{"url":[]}]})", Kind::NotJson,
       0},
      {"a good offer before a number", LR"({"_Return":"000000","List":[{"vType":"Setup"},7]})", Kind::NotJson, 0},
      {"empty", L"", Kind::NotJson, 0},
      {"cut short", LR"({"_Return":"000000","List":[{"vType":"Setup")", Kind::NotJson, 0},
      {"1,001 nested lists",
       LR"({"_Return":"000000","List":)" + std::wstring(1001, L'[') + std::wstring(1001, L']') + L"}", Kind::NotJson,
       0},
      {"100,000 nested objects", std::wstring(100000, L'{'), Kind::NotJson, 0},
  };
  for (const Case& c : cases) {
    const UpdateAnswer answer = ParseUpdateAnswer(c.json);
    EXPECT_EQ(answer.kind, c.kind) << c.name;
    EXPECT_EQ(answer.list.size(), c.items) << c.name;
  }
  // Scalars in text fields are kept as their text: the number 4 becomes "4", true becomes "true"
  // and null becomes empty.
  const UpdateAnswer typed = ParseUpdateAnswer(
      LR"({"_Return":"000000","List":[{"vType":"Setup","version":4,"forceUpgrade":true,"profile":null}]})");
  ASSERT_EQ(typed.list.size(), 1u);
  EXPECT_EQ(typed.list[0].version, L"4");
  EXPECT_EQ(typed.list[0].forceUpgrade, L"true");
  EXPECT_EQ(typed.list[0].profile, L"");
  // The rejection message is still read when _Return is not six zeros.
  EXPECT_EQ(ParseUpdateAnswer(LR"({"_Return":"E1","_RejMessage":"busy"})").rejMessage, L"busy");
}

}  // namespace
