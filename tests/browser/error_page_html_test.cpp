// The error pages' HTML and the encoders that put outside text into it: the
// texts and the name and code each kind of error gets, and a failed address
// that cannot end the script string, the attribute or the element it sits
// in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browser/error_page_html.h"
#include "browser/error_page_pictures.h"
#include "browser/output_encoding.h"
#include "core/base64.h"
#include "core/language_table.h"

namespace {

// The expected Simplified Chinese texts as the pages write them, in character references, so that
// a page holding them can still pass the all-ASCII byte checks below. kRetryCall starts with
// onclick=" so that it matches only the retry button's attribute.
constexpr char kNetHeadline[] = "&#x54CE;&#x5440;&#xFF0C;&#x7F51;&#x7EDC;";
constexpr char kNetAdvice[] = "&#x8BF7;&#x68C0;&#x67E5;&#x7F51;&#x7EDC;&#x8BBE;&#x7F6E;";
constexpr char kPageHeadline[] = "&#x60A8;&#x8BBF;&#x95EE;&#x7684;&#x9875;&#x9762;&#x51FA;&#x9519;&#x4E86;!";
constexpr char kPageAdvice[] = "&#x7F51;&#x7EDC;&#x8FDE;&#x63A5;&#x5F02;&#x5E38;";
constexpr char kCertHeadline[] = "&#x60A8;&#x7684;&#x8FDE;&#x63A5;&#x53EF;&#x80FD;&#x4E0D;&#x5B89;&#x5168;";
constexpr char kContinueCall[] = "ContinueButtonClick(";
constexpr char kRetryCall[] = "onclick=\"reloadButtonClick(";

// A plain substring search. An empty part always matches, because find of an empty string returns
// 0.
bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

// The pages read their texts from the process's language table.
class ErrorPageHtml : public testing::Test {
 protected:
  // The table is built once per suite and installed as the global g_pLanguageTable that the page
  // builders read. The teardown clears that global before deleting the table.
  static void SetUpTestSuite() {
    table_ = new CLanguageTable;
    table_->SetLanguage(CLanguageTable::SimplifiedChinese);
    g_pLanguageTable = table_;
  }
  static void TearDownTestSuite() {
    g_pLanguageTable = nullptr;
    delete table_;
  }
  // A test that switches language would otherwise leave it switched for the next test. Resetting
  // it after each test keeps the Simplified Chinese constants valid whatever order the tests run
  // in.
  void TearDown() override { table_->SetLanguage(CLanguageTable::SimplifiedChinese); }

  static CLanguageTable* table_;
};

CLanguageTable* ErrorPageHtml::table_ = nullptr;

TEST_F(ErrorPageHtml, EachKindOfErrorGetsItsTextsNameAndCode) {
  struct Case {
    bool certificatePage;
    int code;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The headline follows the code as well as the page kind. A network page with -200 gets the page
  // headline instead of the network one. A certificate page with -199 falls back to the network
  // texts and retry button, with no continue call. The -15 case checks only that an unnamed code
  // prints as UNKNOWN.
  const std::vector<Case> cases = {
      {false,
       -105,
       {kNetHeadline, kNetAdvice, "ERR_NAME_NOT_RESOLVED(-105)&nbsp;&nbsp;&nbsp;&nbsp;", kRetryCall},
       {kPageHeadline, kCertHeadline}},
      {false, -102, {kNetHeadline, "ERR_CONNECTION_REFUSED(-102)"}, {kPageHeadline}},
      {false, -199, {kNetHeadline, kNetAdvice, "UNKNOWN(-199)"}, {kPageHeadline}},
      {false, -200, {kPageHeadline, kPageAdvice, "ERR_CERT_COMMON_NAME_INVALID(-200)"}, {kNetHeadline}},
      {false, -15, {"UNKNOWN(-15)"}, {}},
      {true,
       -200,
       {kCertHeadline, "ERR_CERT_COMMON_NAME_INVALID(-200)", kContinueCall, "history.go(-1)", "image/jpeg"},
       {kNetHeadline, kRetryCall, "minButtonClick()\""}},
      {true, -202, {kCertHeadline, "ERR_CERT_AUTHORITY_INVALID(-202)", "QnApp.Continue();"}, {}},
      {true,
       -199,
       {kNetHeadline, kNetAdvice, "UNKNOWN(-199)", kRetryCall, "image/jpeg"},
       {kCertHeadline, kContinueCall}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.certificatePage ? " certificate" : " network"));
    const std::string page = c.certificatePage ? BuildCertErrorPage("https://bank.example/", c.code)
                                               : BuildNetErrorPage("https://bank.example/", c.code);
    // These skeleton checks hold for every case, whatever the kind or code.
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html><html lang=\"en\""));
    EXPECT_TRUE(Has(page, "<title>linkError</title>"));
    EXPECT_TRUE(page.ends_with("</footer></body></html>"));
    for (const std::string& part : c.present) EXPECT_TRUE(Has(page, part)) << part;
    for (const std::string& part : c.absent) EXPECT_FALSE(Has(page, part)) << part;
    // ASSERT rather than EXPECT, so the first byte at or above 0x80 ends the case instead of
    // reporting once per byte.
    for (unsigned char byte : page) ASSERT_LT(byte, 0x80);
  }
}

// Each page in each language: the texts of that language, as ASCII (the
// English ones as they are, the Chinese ones as character references).
TEST_F(ErrorPageHtml, TextsFollowTheClientsLanguage) {
  // The builders are lambdas so that each page is built after SetLanguage, and reads the language
  // in force for its case.
  auto net = [] { return BuildNetErrorPage("https://bank.example/", -105); };
  auto cert = [] { return BuildCertErrorPage("https://bank.example/", -202); };
  auto gone = [] { return BuildProcessGoneErrorPage("https://bank.example/", TS_PROCESS_OOM); };
  struct Built {
    int language;
    std::function<std::string()> build;
    std::vector<std::string> present;
  };
  const std::vector<Built> cases = {
      {CLanguageTable::English,
       net,
       {"Oops, the network is not responding!", "Please check the network settings", ">Try again<",
        ">Close the client<"}},
      {CLanguageTable::English,
       cert,
       {"Your connection may not be safe", "no connection to this site was made", ">Back<", ">Continue<"}},
      {CLanguageTable::English, gone, {"The page you visited has an error!", "too much memory"}},
      // 哎呀，網路好像不給力！ and 關閉程式
      {CLanguageTable::TraditionalChinese,
       net,
       {"&#x54CE;&#x5440;&#xFF0C;&#x7DB2;&#x8DEF;&#x597D;&#x50CF;&#x4E0D;&#x7D66;&#x529B;&#xFF01;",
        "&#x95DC;&#x9589;&#x7A0B;&#x5F0F;"}},
      // 您的連線可能不安全
      {CLanguageTable::TraditionalChinese, cert, {"&#x60A8;&#x7684;&#x9023;&#x7DDA;&#x53EF;&#x80FD;"}},
      {CLanguageTable::SimplifiedChinese, net, {kNetHeadline, kNetAdvice}},
      {CLanguageTable::SimplifiedChinese, cert, {kCertHeadline}},
  };
  for (const Built& c : cases) {
    SCOPED_TRACE(c.language);
    table_->SetLanguage(c.language);
    const std::string page = c.build();
    for (const std::string& part : c.present) EXPECT_TRUE(Has(page, part)) << part;
    // Only the English pages hold no references to characters at all.
    EXPECT_EQ(Has(page, "&#x"), c.language != CLanguageTable::English);
    for (unsigned char byte : page) ASSERT_LT(byte, 0x80);
  }
}

// The pictures come from the program's resources: both backgrounds, the two
// window icons and the logo, the client's mark.
TEST_F(ErrorPageHtml, PicturesAreTheEmbeddedOnes) {
  const std::string net = BuildNetErrorPage("https://bank.example/", -105);
  const std::string cert = BuildCertErrorPage("https://bank.example/", -202);
  // Each PNG's base64 text must appear in the network page followed by ')'. That is, as the whole
  // payload of a data address closed inside the page, not merely as a prefix.
  for (const std::string& png : {error_page_pictures::NetworkBackgroundPng(), error_page_pictures::LogoPng(),
                                 error_page_pictures::MinimizeIconPng(), error_page_pictures::CloseIconPng()}) {
    ASSERT_TRUE(png.starts_with("iVBORw0KGgo"));  // a PNG's signature
    EXPECT_TRUE(Has(net, "base64," + png + ")"));
  }
  EXPECT_TRUE(error_page_pictures::CertificateBackgroundJpeg().starts_with("/9j/"));  // a JPEG's
  EXPECT_TRUE(Has(cert, "data:image/jpeg;base64," + error_page_pictures::CertificateBackgroundJpeg() + ")"));
  // The logo is the mark the windows show, rendered for the logo line.
  const auto logo = Base64Decode(error_page_pictures::LogoPng());
  ASSERT_GT(logo.size(), 24u);
  const auto be32 = [&](std::size_t at) {
    return static_cast<unsigned>(logo[at]) << 24 | static_cast<unsigned>(logo[at + 1]) << 16 |
           static_cast<unsigned>(logo[at + 2]) << 8 | logo[at + 3];
  };
  EXPECT_EQ(be32(16), 41u);  // width
  EXPECT_EQ(be32(20), 41u);  // height
}

TEST_F(ErrorPageHtml, EveryNamedCodeAndNoOther) {
  EXPECT_EQ(GetNetErrorName(0), "ERR_NONE");
  EXPECT_EQ(GetNetErrorName(-3), "ERR_ABORTED");
  EXPECT_EQ(GetNetErrorName(-137), "ERR_DNS_PROBE_FINISHED_NXDOMAIN");
  EXPECT_EQ(GetNetErrorName(-213), "ERR_CERT_VALIDITY_TOO_LONG");
  EXPECT_EQ(GetNetErrorName(-501), "ERR_INSECURE_RESPONSE");
  int named = 0;
  // The count covers every code from -1000 to 1000, 0 included. A name added or dropped anywhere
  // in that range changes the total of 56, while the five checks above pin single entries.
  for (int code = -1000; code <= 1000; ++code) named += GetNetErrorName(code) != "UNKNOWN";
  EXPECT_EQ(named, 56);
}

TEST_F(ErrorPageHtml, AHostileAddressStaysInsideItsStringAndAttribute) {
  // The address mixes both quotes, a backslash, a closing script tag, CR and LF, the two
  // JavaScript line separators and an already-encoded entity. Each of these could end a string, an
  // attribute or an element.
  const std::string hostile = "https://bank.example/a'b\"c\\d</script><script>alert(1)</script>\ne\r\u2028\u2029&amp;";
  for (const std::string& page : {BuildNetErrorPage(hostile, -102), BuildCertErrorPage(hostile, -202)}) {
    EXPECT_FALSE(Has(page, "</script><script>alert")) << page;
    EXPECT_FALSE(Has(page, "alert(1)</script>"));
    EXPECT_FALSE(Has(page, "\n"));
    EXPECT_FALSE(Has(page, "\r"));
    // One <script> element, the page's own.
    EXPECT_EQ(page.find("<script>"), page.rfind("<script>"));
    // The argument is one single-quoted literal that ends at its call's ')'.
    const std::string call = Has(page, kContinueCall) ? kContinueCall : "reloadButtonClick(";
    // The opening quote is attribute-encoded as "&#39;", five characters, so the literal begins
    // five past the call. For "reloadButtonClick(" (18 characters) found at s, it starts at s +
    // 23, and it ends at the next "&#39;)\"".
    const auto start = page.find(call + "&#39;");
    ASSERT_NE(start, std::string::npos);
    const auto end = page.find("&#39;)\"", start + call.size() + 5);
    ASSERT_NE(end, std::string::npos);
    const std::string literal = page.substr(start + call.size() + 5, end - start - call.size() - 5);
    // No raw quote, angle bracket, ampersand or line break may remain inside the literal.
    // Everything of that sort must have become an escape.
    EXPECT_EQ(literal.find_first_of("'\"<>&\n\r"), std::string::npos) << literal;
    // Every backslash starts an escape of its own.
    for (auto slash = literal.find('\\'); slash != std::string::npos; slash = literal.find('\\', slash + 1)) {
      ASSERT_LT(slash + 1, literal.size());
      EXPECT_TRUE(literal[slash + 1] == 'x' || literal[slash + 1] == 'u') << literal;
    }
  }
}

TEST_F(ErrorPageHtml, OnlyWebAddressesAreRetried) {
  // Addresses with the javascript, data or file scheme, and text with no scheme at all, all get
  // about:blank as both buttons' target. "JavaScript:" shows that the scheme test ignores case.
  for (const char* url :
       {"javascript:alert(1)", "JavaScript:alert(1)", "data:text/html,x", "file:///etc/passwd", "no address"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(Has(BuildNetErrorPage(url, -102), "reloadButtonClick(&#39;about:blank&#39;)"));
    EXPECT_TRUE(Has(BuildCertErrorPage(url, -202), "ContinueButtonClick(&#39;about:blank&#39;)"));
  }
  // An upper-case web scheme is accepted and passed through unchanged, not lower-cased.
  EXPECT_TRUE(
      Has(BuildNetErrorPage("HTTPS://bank.example/x", -102), "reloadButtonClick(&#39;HTTPS://bank.example/x&#39;)"));
}

TEST(OutputEncoding, EachEncoderWritesWhatItsPlaceCannotMisread) {
  struct Case {
    std::string text;
    std::string js;
    std::string attribute;
    std::string element;
  };
  const std::vector<Case> cases = {
      {"https://a.example/p?q=1#f", "'https://a.example/p?q=1#f'", "https://a.example/p?q=1#f",
       "https://a.example/p?q=1#f"},
      {"a'b\"c", "'a\\x27b\\x22c'", "a&#39;b&quot;c", "a'b\"c"},
      {"\\", "'\\x5C'", "\\", "\\"},
      {"</script>", "'\\x3C/script\\x3E'", "&lt;/script&gt;", "&lt;/script&gt;"},
      {"a&b", "'a\\x26b'", "a&amp;b", "a&amp;b"},
      {"1\n2\r3\t", "'1\\x0A2\\x0D3\\x09'", "1\n2\r3\t", "1\n2\r3\t"},
      {"\u2028\u2029", "'\\u2028\\u2029'", "\u2028\u2029", "\u2028\u2029"},
      {"网银", "'\\u7F51\\u94F6'", "网银", "网银"},
      {"\xF0\x9F\x94\x92", "'\\uD83D\\uDD12'", "\xF0\x9F\x94\x92", "\xF0\x9F\x94\x92"},
      // No UTF-8: a lone continuation byte, a cut sequence, an overlong '/'.
      {"a\x80z", "'a\\uFFFDz'", "a\x80z", "a\x80z"},
      {"\xE7\xBD", "'\\uFFFD'", "\xE7\xBD", "\xE7\xBD"},
      {"\xC0\xAF", "'\\uFFFD'", "\xC0\xAF", "\xC0\xAF"},
      {"", "''", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsStringLiteral(c.text), c.js);
    EXPECT_EQ(HtmlAttribute(c.text), c.attribute);
    EXPECT_EQ(HtmlText(c.text), c.element);
  }
}

}  // namespace
