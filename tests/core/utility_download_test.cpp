#include "core/utility.h"

#include <gtest/gtest.h>

#include <memory>

#include "download_fixture.h"

using testing_support::FileExists;
using testing_support::ReadFile;

namespace {

constexpr int kTimeoutMs = 5000;

TEST_F(DownloadTest, PostAnswerTable) {
  const std::string pdf = "%PDF-1.4\n" + std::string(2039, 'p');  // 2048 bytes
  struct Case {
    const char* name;
    int status;
    std::string contentType;
    std::string body;
    int result;
  } cases[] = {
      {"pdf", 200, "application/pdf", pdf, 1},
      {"json error", 200, "application/json;charset=UTF-8", "{\"code\":\"E1\"}", -1},
      {"json, any place in the type", 200, "text/x-application/json", "{}", -1},
      {"json object as octets", 200, "application/octet-stream", "{\"code\":\"E1\"}", 1},
      {"created", 201, "application/pdf", pdf, -1},
      {"server error", 500, "application/pdf", pdf, -1},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(i++);
    server_.Set("POST", "/" + name, {.status = c.status, .contentType = c.contentType, .body = c.body});
    EXPECT_EQ(CUtility::HttpPostJsonDownloadFile(L"{}", Url("/" + name), Dest(name), nullptr, L"", kTimeoutMs),
              c.result)
        << c.name;
    EXPECT_EQ(FileExists(DestFile(name)), c.result == 1) << c.name;
    if (c.result == 1) {
      EXPECT_EQ(ReadFile(DestFile(name)), c.body) << c.name;
    }
    EXPECT_FALSE(FileExists(DestFile(name + ".tmp"))) << c.name;
  }
}

// Without a JSON sniff nothing is held back: the first piece is reported
// as it is written, whatever its size.
TEST_F(DownloadTest, PostSendsTheJsonAsUtf8AndReportsProgress) {
  auto steps = std::make_shared<PieceByPiece>();
  ServePieces(server_, "POST", "/print", {512, 1536}, false, steps);
  RecordingProgressSink& sink = steps->sink;
  const int result = CUtility::HttpPostJsonDownloadFile(L"{\"name\":\"凭证\"}", Url("/print"), Dest("print.pdf"), &sink,
                                                        L"Content-Type: text/plain\r\nCookie: sid=1", kTimeoutMs);
  steps->over = true;
  ASSERT_EQ(result, 1);
  EXPECT_EQ(ReadFile(DestFile("print.pdf")), Pieces({512, 1536}));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "{\"name\":\"凭证\"}");
  EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(requests[0].headers.find("Cookie")->second, "sid=1");
  EXPECT_EQ(sink.percents, (std::vector<int>{25, 100}));
  for (const auto& text : sink.texts) EXPECT_EQ(*text, L"print.pdf");
}

TEST_F(DownloadTest, PostRefusesABadCertificate) {
  TrustCa("");
  server_.Set("POST", "/print", {.contentType = "application/pdf", .body = "x"});
  EXPECT_EQ(CUtility::HttpPostJsonDownloadFile(L"{}", Url("/print"), Dest(), nullptr, L"", kTimeoutMs), -1);
  EXPECT_FALSE(FileExists(DestFile()));
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
