// The client of a request made through the browser's network stack, driven
// as the layer drives it: the body in pieces, then the end of the request.
// The tests play the request's part; the progress goes to a real window.
#include "update/url_request_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A request as the layer would hand it to its client.
class FakeRequest : public CefURLRequest {
 public:
  // contentLength: the header's value, or null for none.
  explicit FakeRequest(const char* contentLength) {
    if (contentLength != nullptr) response_->SetHeaderByName("Content-Length", contentLength, true);
  }

  // CefURLRequest:
  Status GetRequestStatus() override { return status; }
  ErrorCode GetRequestError() override { return error; }
  CefRefPtr<CefResponse> GetResponse() override { return response_; }

  Status status = UR_SUCCESS;
  ErrorCode error = ERR_NONE;

 private:
  CefRefPtr<CefResponse> response_ = CefResponse::Create();
  IMPLEMENT_REFCOUNTING(FakeRequest);
};

struct Progress {
  int percent;
  std::wstring sizeText;
  bool operator==(const Progress&) const = default;
};

void PrintTo(const Progress& p, std::ostream* os) { *os << p.percent << " " << win32::WideToUtf8(p.sizeText); }

// The window the progress goes to, on the test's own thread.
class ProgressWindow {
 public:
  ProgressWindow() {
    hwnd_ = win32::CreateWindowExW(
        0, L"", 0, 0, 0, 0, 0, win32::HWND_MESSAGE,
        [this](win32::HWND, win32::UINT m, win32::WPARAM w, win32::LPARAM l) {
          if (m == WM_JS_DOWNLOADPROGRESS.id) {
            JsDelivery<std::wstring> d = TakeJsDelivery(WM_JS_DOWNLOADPROGRESS, w, l);
            received_.push_back({static_cast<int>(d.wParam), d.payload ? *d.payload : L"<null>"});
          }
          return win32::LRESULT{0};
        });
  }
  ~ProgressWindow() { win32::DestroyWindow(hwnd_); }

  win32::HWND Handle() const { return hwnd_; }
  // What was posted to the window so far.
  std::vector<Progress> Received() {
    win32::MSG msg;
    while (win32::PeekMessageW(&msg)) win32::DispatchMessageW(msg);
    return received_;
  }
  void Clear() {
    Received();
    received_.clear();
  }

 private:
  win32::HWND hwnd_ = nullptr;
  std::vector<Progress> received_;
};

class UrlRequestClientTest : public testing::Test {
 protected:
  void SetUp() override { InitLogger(logDir_.wpath(), L"testlog_client", LOGINFO); }
  void TearDown() override { ShutdownLogger(); }

  std::string Log() const { return ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName())); }

  // Hands the pieces to the client and ends the request as `request` says.
  static void Run(EBCUrlRequestClient& client, const CefRefPtr<FakeRequest>& request,
                  const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) client.OnDownloadData(request, piece.data(), piece.size());
    client.OnRequestComplete(request);
  }

  CefRefPtr<EBCUrlRequestClient> FileClient(const std::string& target) {
    CefRefPtr<EBCUrlRequestClient> client = new EBCUrlRequestClient();
    client->SetDownloadFile(win32::Utf8ToWideLossy(target), window_.Handle());
    return client;
  }

  testing_support::TempDir logDir_;
  testing_support::TempDir dir_;
  ProgressWindow window_;
};

TEST_F(UrlRequestClientTest, ANewClientIsCountedKeepsFilesAndGivesNoCredentials) {
  CefRefPtr<EBCUrlRequestClient> client = new EBCUrlRequestClient();
  EXPECT_TRUE(client->HasOneRef());
  {
    const CefRefPtr<CefURLRequestClient> asClient = client;
    EXPECT_FALSE(client->HasOneRef());
    EXPECT_FALSE(asClient->GetAuthCredentials(false, "u.example", 443, "realm", "basic", nullptr));
  }
  EXPECT_TRUE(client->HasOneRef());
  EXPECT_TRUE(client->KeepsFile());
  EXPECT_FALSE(client->IsComplete());
  EXPECT_EQ(client->Body(), "");
  EXPECT_FALSE(client->WaitForCompletion(0));
}

TEST_F(UrlRequestClientTest, TheFileIsStoredWithProgressByTheAnnouncedLengthOrTheUnknownSizeMark) {
  const std::string kilo(1000, 'a');
  const std::string big(51200, 'b');
  struct Case {
    const char* name;
    const char* contentLength;
    std::vector<std::string> pieces;
    std::vector<Progress> progress;
  } cases[] = {
      {"announced", "3000", {kilo, kilo, kilo}, {{33, L"setup.bin"}, {66, L"setup.bin"}, {100, L"setup.bin"}}},
      // Without a length 5,120,000 bytes count as 100 %.
      {"unknown",
       nullptr,
       {big, big, big},
       {{1, L"setup.bin（未知大小）"}, {2, L"setup.bin（未知大小）"}, {3, L"setup.bin（未知大小）"}}},
      {"not a number", "12ab", {big}, {{1, L"setup.bin（未知大小）"}}},
      // An empty body still gives its (empty) file.
      {"empty", "0", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_.File("setup.bin");
    WriteFile(target, "the old installer");
    CefRefPtr<EBCUrlRequestClient> client = FileClient(target);
    Run(*client, new FakeRequest(c.contentLength), c.pieces);

    std::string body;
    for (const std::string& piece : c.pieces) body += piece;
    EXPECT_EQ(ReadFile(target), body);
    EXPECT_FALSE(FileExists(target + ".tmp"));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(client->IsComplete());
    EXPECT_TRUE(client->WaitForCompletion(0));
    EXPECT_EQ(window_.Received(), c.progress);
    unlink(target.c_str());
    window_.Clear();
  }
  const std::string log = Log();
  EXPECT_NE(log.find("[ EBCUrlRequestClient::OnRequestComplete ] come in"), std::string::npos) << log;
  EXPECT_NE(log.find("[ EBCUrlRequestClient::OnRequestComplete ] error_code = 0"), std::string::npos) << log;
  EXPECT_NE(log.find("[ EBCUrlRequestClient::OnRequestComplete ] status = 1"), std::string::npos) << log;
  EXPECT_NE(log.find("[ EBCUrlRequestClient::OnRequestComplete ] status is true"), std::string::npos) << log;
}

// The server answers an error with a JSON record where the file should be:
// the record is no file, and what was there before stays.
TEST_F(UrlRequestClientTest, AJsonNullOrObjectFirstPieceDropsTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool keep;
    const char* logged;  // beside "parse OK", or null
  } cases[] = {
      {"object", {"{\"code\":\"E1001\",\"msg\":\"no such file\"}", "\n"}, false, "isJson"},
      {"null", {"null"}, false, "isJson"},
      {"array", {"[1,2,3]"}, true, nullptr},
      {"number", {"42"}, true, nullptr},
      {"binary", {std::string("PK\x03\x04\0{\"a\":1}", 12)}, true, nullptr},
      // Only the first piece is looked at.
      {"later piece", {"MZ", "{}"}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_.File("patch.7z");
    WriteFile(target, "the old patch");
    const std::string logBefore = Log();

    CefRefPtr<EBCUrlRequestClient> client = FileClient(target);
    Run(*client, new FakeRequest(nullptr), c.pieces);

    std::string body;
    for (const std::string& piece : c.pieces) body += piece;
    EXPECT_EQ(client->KeepsFile(), c.keep);
    EXPECT_EQ(ReadFile(target), c.keep ? body : "the old patch");
    EXPECT_FALSE(FileExists(target + ".tmp"));
    EXPECT_TRUE(client->IsComplete());
    const std::string log = Log().substr(logBefore.size());
    EXPECT_EQ(log.find("[ EBCUrlRequestClient::OnDownloadData ] isJson") != std::string::npos, c.logged != nullptr)
        << log;
    if (c.logged != nullptr) {
      EXPECT_NE(log.find("[ EBCUrlRequestClient::OnDownloadData ] parse OK"), std::string::npos) << log;
    }
  }
}

TEST_F(UrlRequestClientTest, AFailedRequestLeavesNoTemporaryFileAndNoTarget) {
  struct Case {
    const char* name;
    cef_urlrequest_status_t status;
    cef_errorcode_t error;
    const char* folder;  // of the target, inside the test's folder
    const char* logged;
    std::vector<Progress> progress;
  } cases[] = {
      {"reset", UR_FAILED, ERR_CONNECTION_RESET, "", "error_code = -101", {{1, L"setup.bin"}}},
      {"cancelled", UR_CANCELED, ERR_ABORTED, "", "error_code = -3", {{1, L"setup.bin"}}},
      // The body came in full but its file could not be made.
      {"no folder", UR_SUCCESS, ERR_NONE, "missing/", "CreateFile failed: ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_.File(std::string(c.folder) + "setup.bin");
    CefRefPtr<EBCUrlRequestClient> client = FileClient(target);
    CefRefPtr<FakeRequest> request = new FakeRequest("100000");
    request->status = c.status;
    request->error = c.error;
    Run(*client, request, {std::string(1000, 'x')});

    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(target + ".tmp"));
    EXPECT_FALSE(client->IsComplete());
    EXPECT_TRUE(client->WaitForCompletion(0));
    EXPECT_EQ(window_.Received(), c.progress);
    window_.Clear();
    const std::string log = Log();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  EXPECT_EQ(Log().find("status is true"), std::string::npos);
}

TEST_F(UrlRequestClientTest, WithoutFileModeTheBodyIsCollectedAsText) {
  CefRefPtr<EBCUrlRequestClient> client = new EBCUrlRequestClient();
  const std::string nul("\0", 1);
  Run(*client, new FakeRequest("24"), {"{\"version\":", "\"2.1.0\"" + nul, "}"});
  EXPECT_EQ(client->Body(), "{\"version\":\"2.1.0\"" + nul + "}");
  EXPECT_TRUE(client->IsComplete());
  EXPECT_TRUE(client->KeepsFile());
  EXPECT_TRUE(window_.Received().empty());
}

// Whoever can write to the folder must not make the download write through
// a link to a file of the user's elsewhere.
TEST_F(UrlRequestClientTest, ALinkPlantedAtTheTemporaryPathIsReplacedNotFollowed) {
  const std::string victim = dir_.File("victim.txt");
  WriteFile(victim, "the user's own file");
  const std::string target = dir_.File("setup.bin");
  ASSERT_EQ(symlink(victim.c_str(), (target + ".tmp").c_str()), 0);

  CefRefPtr<EBCUrlRequestClient> client = FileClient(target);
  Run(*client, new FakeRequest("7"), {"new", "file"});

  EXPECT_EQ(ReadFile(victim), "the user's own file");
  EXPECT_EQ(ReadFile(target), "newfile");
  struct stat st {};
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(lstat((target + ".tmp").c_str(), &st), -1);
  EXPECT_TRUE(client->IsComplete());
}

// A client let go before its request ended takes its half file with it.
TEST_F(UrlRequestClientTest, AClientReleasedInMidTransferRemovesItsTemporaryFile) {
  const std::string target = dir_.File("setup.bin");
  {
    CefRefPtr<EBCUrlRequestClient> client = FileClient(target);
    CefRefPtr<FakeRequest> request = new FakeRequest("5000");
    client->OnDownloadData(request, "half", 4);
    EXPECT_TRUE(FileExists(target + ".tmp"));
  }
  EXPECT_FALSE(FileExists(target + ".tmp"));
  EXPECT_FALSE(FileExists(target));
}

}  // namespace
