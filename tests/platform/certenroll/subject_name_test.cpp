// The subject names a request may carry: what is accepted comes out of the
// encoding as the same name (or its plain form), and each kind of mistake is
// refused with a text that names it.
#include "certenroll/subject_name.h"

#include <gtest/gtest.h>

#include <string>

#include "isign/certificate.h"
#include "isign/failure.h"

namespace {

std::string RoundTrip(const std::string& text) {
  const isign::X509NamePtr name = certenroll::ParseSubjectName(text);
  return isign::DistinguishedName(name.get());
}

TEST(SubjectNameTest, AcceptedNamesKeepTheirPartsAndOrder) {
  struct Case {
    std::string text;
    std::string printed;
  };
  const std::string cn64(64, 'c');
  const std::string chinese64 = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "张";  // 64 characters, 192 bytes
    return s;
  }();
  const Case cases[] = {
      {"CN=张三,OU=Payments,O=Example Bank,L=上海,ST=上海,C=CN",
       "CN=张三,OU=Payments,O=Example Bank,L=上海,ST=上海,C=CN"},
      {" cn = Li Si , o=Bank ", "CN=Li Si,O=Bank"},  // layout spaces and type case do not count
      {"CN=Wang\\, Wu,O=Bank", "CN=Wang\\, Wu,O=Bank"},
      {"O=\"Bank, Ltd.\",C=cn", "O=Bank\\, Ltd.,C=cn"},
      {"CN=a\\2Bb", "CN=a\\+b"},             // a hexadecimal escape
      {"CN=trailing\\ ", "CN=trailing\\ "},  // an escaped trailing space stays
      {"CN=\\ lead", "CN=\\ lead"},          // an escaped leading space stays
      {"CN=\\#", "CN=\\#"},                  // a lone '#' value stays escaped
      {"CN=\\# ", "CN=\\#"},                 // (the unescaped trailing space is layout)
      {"CN=\\#+O=\\#,OU=\\#x", "CN=\\#+O=\\#,OU=\\#x"},
      {"CN=a=\\#", "CN=a=\\#"},
      {"CN=Zhao+SERIALNUMBER=110101,O=Bank", "CN=Zhao+serialNumber=110101,O=Bank"},
      {"E=user@example.cn,CN=Mail", "emailAddress=user@example.cn,CN=Mail"},
      {"S=Guangdong,DC=example,UID=u-1", "ST=Guangdong,DC=example,UID=u-1"},
      {"CN=a=b,O=x\\=y", "CN=a=b,O=x=y"},  // RFC 4514 lets '=' stand unescaped
      {"CN=" + cn64, "CN=" + cn64},
      {"CN=" + chinese64, "CN=" + chinese64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string printed;
    ASSERT_NO_THROW(printed = RoundTrip(c.text));
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(SubjectNameTest, NamesOutsideTheRulesAreRefused) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "is empty"},
      {"CN", "no '='"},
      {"=x", "without a type"},
      {"CN=", "is empty"},
      {"CN=a,", "without a type"},
      {"CN=a,,O=b", "without a type"},
      {"XX=y", "unknown attribute type XX"},
      {"C=CHN", "two letters"},
      {"C=C1", "may not hold"},
      {"C=中国", "may not hold"},
      {"CN=" + std::string(65, 'c'), "longer than 64"},
      {"L=" + std::string(129, 'l'), "longer than 128"},
      {"CN=a\x01"
       "b",
       "may not hold"},
      {"CN=a\\01b", "may not hold"},  // escaped controls too
      {"CN=\xff\xfe", "not UTF-8"},
      {"CN=\xc0\xaf", "not UTF-8"},  // overlong
      {"CN=a\\", "inside an escape"},
      {"CN=a\\q", "unknown escape"},
      {"CN=#3003", "hexadecimal form"},
      {"CN=\"open", "no closing quote"},
      {"CN=a;O=b", "unescaped ';'"},
      {"CN=a<b", "unescaped '<'"},
      {"E=张@example.cn", "may not hold"},
      {"SERIALNUMBER=a_b", "may not hold"},
      {"CN=\"x\"y", "unexpected 'y'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      certenroll::ParseSubjectName(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const isign::Failure& failure) {
      const std::string what = failure.what();
      EXPECT_EQ(what.rfind("the subject DN", 0), 0u) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
  }
}

}  // namespace
