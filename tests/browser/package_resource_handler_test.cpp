// The package file's answer: status, headers and body for the Range header
// a request carries, read as the layer's proxy reads a handler.
#include "browser/package_resource_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "browser/package_file.h"

namespace {

struct Answer {
  bool processed = false;
  int status = 0;
  std::string mimeType;
  int64_t length = -2;
  std::string contentRange;
  std::string acceptRanges;
  std::string body;
};

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

Answer Ask(const std::string& file, std::optional<std::pair<std::string, std::string>> header, int readSize = 7) {
  CefRefPtr<H5File> h5(new H5File(std::make_shared<const std::string>(file)));
  CefRefPtr<H5ResourceHandler> handler(new H5ResourceHandler("text/css", h5->GetStreamReader(), h5->Size()));
  h5 = nullptr;  // the reader keeps the file
  CefRefPtr<CefRequest> request = CefRequest::Create();
  if (header) request->SetHeaderByName(header->first, header->second, true);
  Answer answer;
  bool continued = false;
  answer.processed = handler->ProcessRequest(request, new CefCallback([&](bool proceed) { continued = proceed; }));
  if (!answer.processed) return answer;
  EXPECT_TRUE(continued);
  CefRefPtr<CefResponse> response = CefResponse::Create();
  CefString redirect;
  handler->GetResponseHeaders(response, answer.length, redirect);
  EXPECT_TRUE(redirect.empty());
  answer.status = response->GetStatus();
  answer.mimeType = response->GetMimeType().ToString();
  answer.contentRange = response->GetHeaderByName("Content-Range").ToString();
  answer.acceptRanges = response->GetHeaderByName("Accept-Ranges").ToString();
  std::string chunk(static_cast<std::size_t>(readSize), '\0');
  int read = 0;
  while (handler->ReadResponse(chunk.data(), readSize, read, nullptr)) {
    EXPECT_GT(read, 0);
    answer.body.append(chunk.data(), static_cast<std::size_t>(read));
  }
  EXPECT_EQ(read, 0);
  return answer;
}

TEST(H5ResourceHandlerTest, AnswersTheRangeTheRequestAsksFor) {
  const std::string file = Bytes(1000);
  struct Case {
    std::optional<std::pair<std::string, std::string>> header;
    int status;
    std::string contentRange;
    std::string body;
  };
  const Case cases[] = {
      {std::nullopt, 200, "", file},
      {{{"Range", "bytes=0-"}}, 200, "", file},
      {{{"Range", "bytes=0-99"}}, 206, "bytes 0-99/1000", file.substr(0, 100)},
      {{{"Range", "bytes=100-199"}}, 206, "bytes 100-199/1000", file.substr(100, 100)},
      {{{"Range", "bytes=100-"}}, 206, "bytes 100-999/1000", file.substr(100)},
      {{{"Range", "bytes=-10"}}, 206, "bytes 990-999/1000", file.substr(990)},
      {{{"range", "bytes=500-509"}}, 206, "bytes 500-509/1000", file.substr(500, 10)},  // any case of the name
      {{{"Range", "bytes=1000-"}}, 416, "bytes */1000", ""},
      {{{"Range", "bytes=4294967296-"}}, 416, "bytes */1000", ""},
      {{{"Range", "bytes=x-5"}}, 200, "", file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header ? c.header->first + ": " + c.header->second : std::string("no range"));
    const Answer answer = Ask(file, c.header);
    ASSERT_TRUE(answer.processed);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.mimeType, "text/css");
    EXPECT_EQ(answer.contentRange, c.contentRange);
    EXPECT_EQ(answer.acceptRanges, "bytes");
    EXPECT_EQ(answer.length, static_cast<int64_t>(c.body.size()));
    EXPECT_EQ(answer.body, c.body);
  }
}

TEST(H5ResourceHandlerTest, EmptyFileEndsAtTheFirstRead) {
  const Answer answer = Ask("", std::nullopt);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.length, 0);
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(Ask("", {{"Range", "bytes=0-"}}).status, 416);
}

TEST(H5ResourceHandlerTest, LargeReadsTakeTheWholeFileAtOnce) {
  const std::string file = Bytes(70000);
  EXPECT_EQ(Ask(file, std::nullopt, 65536).body, file);
}

}  // namespace
