// libcurl through its forwarding functions: each kind of option value of the
// variadic setter (long, object pointer, function pointer, curl_off_t) and of
// the information getter must reach libcurl as libcurl reads it. A file://
// transfer shows it without a server: the bytes that come depend on the values.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// Write callback handed to libcurl as a function pointer. It appends each chunk to the std::string
// given as CURLOPT_WRITEDATA and returns size * count, the whole chunk, because libcurl ends the
// transfer with an error when the callback returns less.
size_t Collect(char* data, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

class CurlForwardTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    // The file is 100 bytes: 90 'x' followed by the digits 0 to 9. Byte n for n >= 90 is the digit
    // n - 90, so each offset or range yields a known body.
    testing_support::WriteFile(dir_.File("hundred.bin"), std::string(90, 'x') + "0123456789");
    url_ = "file://" + dir_.File("hundred.bin");
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  void TearDown() override {
    if (curl_) curl_easy_cleanup(curl_);
  }

  // A new transfer of the file into body_, with object and function pointer options set.
  void Open() {
    // Open runs again for each case, and the previous handle is cleaned up first so the options of
    // one case never carry into the next.
    if (curl_) curl_easy_cleanup(curl_);
    body_.clear();
    curl_ = curl_easy_init();
    ASSERT_NE(curl_, nullptr);
    ASSERT_EQ(curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str()), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect), CURLE_OK);
    // This is the object pointer kind: &body_ must come back unchanged as the sink argument of
    // Collect, or nothing lands in body_.
    ASSERT_EQ(curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_), CURLE_OK);
  }

  testing_support::TempDir dir_;
  std::string url_;
  std::string body_;
  CURL* curl_ = nullptr;
};

TEST_F(CurlForwardTest, OptionValuesOfEveryKindReachLibcurl) {
  enum class Kind { Long, OffT, Text };
  struct Case {
    const char* name;
    CURLoption option;
    Kind kind;
    long number;
    const char* text;
    const char* body;
  } cases[] = {
      {"long resume offset", CURLOPT_RESUME_FROM, Kind::Long, 95, nullptr, "56789"},
      {"curl_off_t resume offset", CURLOPT_RESUME_FROM_LARGE, Kind::OffT, 92, nullptr, "23456789"},
      {"object pointer byte range", CURLOPT_RANGE, Kind::Text, 0, "88-91", "xx01"},
  };
  // Each case starts on a fresh handle from Open, so the single option under test is the only
  // difference from a whole-file transfer.
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CURLcode set = CURLE_OK;
    switch (c.kind) {
      case Kind::Long:
        // The value goes through the variadic setter as a long. Resuming from 95 leaves bytes 95
        // to 99, which are "56789".
        set = curl_easy_setopt(curl_, c.option, c.number);
        break;
      case Kind::OffT:
        // The cast matters because curl_off_t can be wider than long, and the _LARGE option is
        // read as a curl_off_t. An offset of 92 leaves "23456789".
        set = curl_easy_setopt(curl_, c.option, static_cast<curl_off_t>(c.number));
        break;
      case Kind::Text:
        // The range is inclusive: bytes 88 and 89 are 'x', and bytes 90 and 91 are '0' and '1',
        // giving "xx01".
        set = curl_easy_setopt(curl_, c.option, c.text);
        break;
    }
    ASSERT_EQ(set, CURLE_OK) << c.name;
    EXPECT_EQ(curl_easy_perform(curl_), CURLE_OK) << c.name;
    EXPECT_EQ(body_, c.body) << c.name;
  }
}

TEST_F(CurlForwardTest, InformationOfEveryKindComesBack) {
  // A transfer with no extra options delivers all 100 bytes.
  ASSERT_EQ(curl_easy_perform(curl_), CURLE_OK);
  EXPECT_EQ(body_.size(), 100u);
  curl_off_t downloaded = -1;
  // The curl_off_t kind of the getter.
  ASSERT_EQ(curl_easy_getinfo(curl_, CURLINFO_SIZE_DOWNLOAD_T, &downloaded), CURLE_OK);
  EXPECT_EQ(downloaded, 100);
  char* effective = nullptr;
  // The char* kind: the getter stores a pointer to a string that libcurl keeps, and nothing is
  // freed here.
  ASSERT_EQ(curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &effective), CURLE_OK);
  EXPECT_STREQ(effective, url_.c_str());
  long code = -1;
  ASSERT_EQ(curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code), CURLE_OK);
  EXPECT_EQ(code, 0);
  double seconds = -1;
  // The double kind, checked only for being non-negative because the time varies from run to run.
  ASSERT_EQ(curl_easy_getinfo(curl_, CURLINFO_TOTAL_TIME, &seconds), CURLE_OK);
  EXPECT_GE(seconds, 0.0);
}

TEST_F(CurlForwardTest, ObjectPointerOptionComesBackThroughItsInformation) {
  int marker = 0;
  // CURLOPT_PRIVATE holds an arbitrary pointer. Getting the same address back through
  // CURLINFO_PRIVATE checks the pointer in both directions without any transfer.
  ASSERT_EQ(curl_easy_setopt(curl_, CURLOPT_PRIVATE, &marker), CURLE_OK);
  void* back = nullptr;
  ASSERT_EQ(curl_easy_getinfo(curl_, CURLINFO_PRIVATE, &back), CURLE_OK);
  EXPECT_EQ(back, &marker);
}

}  // namespace
