#include "core/url_for_log.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlForLogTest, KeepsSchemeHostAndPathOnly) {
  struct Case {
    const wchar_t* url;
    const wchar_t* logged;
  } cases[] = {
      {L"https://bank.example/view/#!/login?bankId=100", L"https://bank.example/view/"},
      {L"https://bank.example/a/b?session=S3CR3T&x=1", L"https://bank.example/a/b"},
      {L"https://bank.example/a#access_token=S3CR3T", L"https://bank.example/a"},
      {L"https://bank.example:8443/a?", L"https://bank.example:8443/a"},
      {L"https://user:pa55@bank.example/a?t=1", L"https://bank.example/a"},
      {L"http://u@p@127.0.0.1:9/x", L"http://127.0.0.1:9/x"},
      {L"https://bank.example/mail/a@b?c", L"https://bank.example/mail/a@b"},
      {L"https://bank.example?token=1", L"https://bank.example"},
      {L"https://u:p@bank.example", L"https://bank.example"},
      {L"/gw/Query.json?PartyId=7", L"/gw/Query.json"},
      {L"?only=query", L""},
      {L"about:blank", L"about:blank"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlForLog(c.url), c.logged) << c.url;
}

}  // namespace
