#include "core/download.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/logger.h"
#include "download_fixture.h"
#include "win32/code_page.h"

using testing_support::FileExists;
using testing_support::LeafOptions;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TestServer;
using testing_support::WriteFile;
using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutMs = 5000;

// Lowers the process's file-size limit for its life: a write past it fails
// (EFBIG, with SIGXFSZ ignored) as it would on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(DownloadTest, StatusTable) {
  struct Case {
    int status;
    int result;
  } cases[] = {{200, 1}, {203, 1}, {204, 1}, {304, 1}, {399, 1}, {400, -1}, {401, -1}, {404, -1}, {500, -1}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.status);
    server_.Set("GET", "/" + name, {.status = c.status, .body = c.status == 204 || c.status == 304 ? "" : "body"});
    EXPECT_EQ(DownloadFile(Url("/" + name), Dest(name), nullptr, L"", kTimeoutMs), c.result) << c.status;
    EXPECT_EQ(FileExists(DestFile(name)), c.result == 1) << c.status;
  }
}

TEST_F(DownloadTest, JsonSniffOfTheFirstBlock) {
  const std::string longObject = "{\"message\":\"" + std::string(1100, 'e') + "\"}";
  struct Case {
    const char* name;
    std::string body;
    int result;
  } cases[] = {
      {"object", "{\"code\":\"E1\",\"msg\":\"no such file\"}", -1},
      {"null", "null", -1},
      {"object before a NUL", std::string("{\"a\":1}\0tail", 12), -1},
      {"number", "12345", 1},
      {"array", "[1,2,3]", 1},
      {"string", "\"text\"", 1},
      {"plain text", "hello, world", 1},
      {"pdf", "%PDF-1.4\n" + std::string(3000, 'p'), 1},
      {"object longer than a block", longObject, 1},
      {"empty", "", 1},
      // Brackets past the reader's depth limit are no record: the file.
      {"nested past the depth limit", std::string(1100, '['), 1},
  };
  // Each body whole, and in chunks of 100 bytes: the sniff judges the first
  // block however many pieces it came in.
  int i = 0;
  for (const bool inChunks : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(inChunks ? "in chunks" : "whole");
      const std::string name = "f" + std::to_string(i++);
      server_.Set("GET", "/" + name, {.body = c.body, .chunked = inChunks, .chunkSize = inChunks ? 100u : 16384u});
      EXPECT_EQ(DownloadFile(Url("/" + name), Dest(name), nullptr, L"", kTimeoutMs), c.result) << c.name;
      if (c.result == 1) {
        EXPECT_EQ(ReadFile(DestFile(name)), c.body) << c.name;
      } else {
        EXPECT_FALSE(FileExists(DestFile(name))) << c.name;
      }
      EXPECT_FALSE(FileExists(DestFile(name + ".tmp"))) << c.name;
    }
  }
}

// Each piece the transfer hands over is reported as it is written: the
// percents follow the pieces, whatever their sizes (each under libcurl's
// 16 KiB, so that it comes as one).
TEST_F(DownloadTest, ProgressIsReportedPieceByPiece) {
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;
    std::vector<int> expected;
  } cases[] = {
      {"two pieces", {1024, 1024}, {50, 100}},
      {"three uneven pieces", {1024, 1024, 952}, {34, 68, 100}},
      {"growing pieces", {4096, 8192, 4096}, {25, 75, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto steps = std::make_shared<PieceByPiece>();
    ServePieces(server_, "GET", "/pieces.pdf", c.pieces, false, steps);
    const int result = DownloadFile(Url("/pieces.pdf"), Dest("pieces.pdf"), &steps->sink, L"", kTimeoutMs);
    steps->over = true;
    ASSERT_EQ(result, 1);
    EXPECT_EQ(ReadFile(DestFile("pieces.pdf")), Pieces(c.pieces));
    EXPECT_EQ(steps->sink.percents, c.expected);
    ASSERT_EQ(steps->sink.texts.size(), steps->sink.percents.size());
    for (const auto& sizeText : steps->sink.texts) {
      ASSERT_TRUE(sizeText);
      EXPECT_EQ(*sizeText, L"pieces.pdf");
    }
  }
}

// Without a length, 5,120,000 bytes count as 100 %: every whole percent is
// reported once (libcurl hands over at most 16 KiB at a time, less than
// one percent), and a body smaller than one percent reports none.
TEST_F(DownloadTest, ProgressWithoutALength) {
  struct Case {
    const char* name;
    std::size_t size;
    int last;
  } cases[] = {
      {"twice the divisor", 10240000, 200},
      {"small", 2048, 0},
  };
  for (const Case& c : cases) {
    server_.Set("GET", "/progress.pdf", {.body = std::string(c.size, 'x'), .chunked = true});
    RecordingProgressSink sink;
    ASSERT_EQ(DownloadFile(Url("/progress.pdf"), Dest("progress.pdf"), &sink, L"", kTimeoutMs), 1) << c.name;
    EXPECT_EQ(std::filesystem::file_size(DestFile("progress.pdf")), c.size) << c.name;
    ASSERT_EQ(sink.percents.size(), static_cast<std::size_t>(c.last)) << c.name;
    for (int p = 0; p < c.last; ++p) EXPECT_EQ(sink.percents[p], p + 1) << c.name;
    ASSERT_EQ(sink.texts.size(), sink.percents.size()) << c.name;
    for (const auto& sizeText : sink.texts) {
      ASSERT_TRUE(sizeText) << c.name;
      EXPECT_EQ(*sizeText, L"progress.pdf（未知大小）") << c.name;
    }
  }
}

// A body that arrives whole at once is reported once, at 100 %.
TEST_F(DownloadTest, ProgressOfABodyInOnePiece) {
  server_.Set("GET", "/one.pdf", {.body = std::string(3000, 'x')});
  RecordingProgressSink sink;
  ASSERT_EQ(DownloadFile(Url("/one.pdf"), Dest("one.pdf"), &sink, L"", kTimeoutMs), 1);
  ASSERT_FALSE(sink.percents.empty());
  EXPECT_EQ(sink.percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(sink.percents.begin(), sink.percents.end()));
  EXPECT_EQ(std::adjacent_find(sink.percents.begin(), sink.percents.end()), sink.percents.end());
}

TEST_F(DownloadTest, AStopOfTheReceiverEndsTheTransferAndLeavesNoFile) {
  server_.Set("GET", "/big.bin", {.body = std::string(100 * 1024, 'x')});
  RecordingProgressSink sink;
  sink.stopAt = 3;
  EXPECT_EQ(DownloadFile(Url("/big.bin"), Dest("big.bin"), &sink, L"", kTimeoutMs), -1);
  EXPECT_GE(sink.percents.back(), 3);
  EXPECT_LT(sink.percents.back(), 100);
  EXPECT_FALSE(FileExists(DestFile("big.bin")));
  EXPECT_FALSE(FileExists(DestFile("big.bin.tmp")));
}

// A stop that comes between two pieces takes no piece after it, with or
// without a length, and leaves no file.
TEST_F(DownloadTest, AStopBetweenPiecesTakesNoMore) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "without a length" : "with a length");
    auto steps = std::make_shared<PieceByPiece>();
    // Without a length a percent is 51,200 bytes: pieces of two percents
    // (each handed over in parts of at most 16 KiB: every percent is reported).
    const std::size_t piece = chunked ? 102400 : 10240;
    steps->sink.stopAt = chunked ? 6 : 30;
    ServePieces(server_, "GET", "/big.bin", std::vector<std::size_t>(10, piece), chunked, steps);
    const int result = DownloadFile(Url("/big.bin"), Dest("big.bin"), &steps->sink, L"", kTimeoutMs);
    steps->over = true;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(steps->sink.percents.back(), steps->sink.stopAt);
    EXPECT_FALSE(FileExists(DestFile("big.bin")));
    EXPECT_FALSE(FileExists(DestFile("big.bin.tmp")));
  }
}

// A write that fails (the disk is full: here the file-size limit of the
// process stands in for it) fails the download, whether far or one byte past
// the limit, and leaves no file; a body of the limit is stored.
TEST_F(DownloadTest, AFailedWriteIsAFailure) {
  constexpr std::size_t kLimit = 64u << 10;
  struct Case {
    const char* name;
    std::size_t size;
    int result;
  } cases[] = {
      {"far past the limit", 4u << 20, -1},
      {"one byte past the limit", kLimit + 1, -1},
      {"of the limit", kLimit, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Set("GET", "/full.bin", {.body = std::string(c.size, 'x')});
    std::filesystem::remove(DestFile("full.bin"));
    int result = 0;
    {
      FileSizeLimit limit(kLimit);
      result = DownloadFile(Url("/full.bin"), Dest("full.bin"), nullptr, L"", kTimeoutMs);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(FileExists(DestFile("full.bin")), c.result == 1);
    EXPECT_FALSE(FileExists(DestFile("full.bin.tmp")));
  }
}

// The destination's folder removed during the download: the pieces still go
// to the open file, but it cannot be put in place, so the download fails, and
// the folder is not made again.
TEST_F(DownloadTest, AFolderThatVanishedIsAFailure) {
  const std::string folder = DestFile("gone");
  std::filesystem::create_directories(folder);
  auto steps = std::make_shared<PieceByPiece>();
  ServePieces(server_, "GET", "/file.bin", {10240, 10240, 10240}, false, steps, [folder](int k) {
    if (k == 1) std::filesystem::remove_all(folder);
  });
  const int result = DownloadFile(Url("/file.bin"), out_.wpath() + L"gone/file.bin", &steps->sink, L"", kTimeoutMs);
  steps->over = true;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(steps->sink.percents, (std::vector<int>{33, 66, 100}));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// An answer longer than the shipped cap, announced or only sent, is given
// up and leaves no file; one of the cap's size is stored.
TEST_F(DownloadTest, ADownloadLongerThanTheCapFailsAndLeavesNoFile) {
  testing_support::WriteFile(exeDir_.File("Set.ini"),
                             "[Network]\nCaBundle=" + server_.CaFile() + "\nMaxDownloadMb=1\n");
  constexpr std::size_t kCap = 1 << 20;
  struct Case {
    const char* name;
    std::size_t size;
    bool chunked;
    int result;
  } cases[] = {
      {"the cap, with a length", kCap, false, 1},          {"the cap, without a length", kCap, true, 1},
      {"a byte more, with a length", kCap + 1, false, -1}, {"a byte more, without a length", kCap + 1, true, -1},
      {"far more, without a length", 8 * kCap, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Set("GET", "/setup.exe", {.body = std::string(c.size, 'x'), .chunked = c.chunked});
    RecordingProgressSink sink;
    EXPECT_EQ(DownloadFile(Url("/setup.exe"), Dest("setup.exe"), &sink, L"", kTimeoutMs), c.result);
    EXPECT_EQ(FileExists(DestFile("setup.exe")), c.result == 1);
    EXPECT_FALSE(FileExists(DestFile("setup.exe.tmp")));
    std::filesystem::remove(DestFile("setup.exe"));
  }
  // Without the setting the cap is 512 MiB: an announced 600 MiB is refused
  // before its body is read (the server gets to send no more than what the
  // connection's buffers take).
  TrustCa(server_.CaFile());
  constexpr std::size_t kHuge = std::size_t{600} << 20;
  std::atomic<std::size_t> sent{0};
  server_.SetHandler("GET", "/huge.bin", [&sent](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(kHuge, "application/octet-stream",
                                  [&sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    const std::string piece(std::min<std::size_t>(1 << 16, kHuge - offset), 'x');
                                    if (!sink.write(piece.data(), piece.size())) return false;
                                    sent += piece.size();
                                    return true;
                                  });
  });
  EXPECT_EQ(DownloadFile(Url("/huge.bin"), Dest("huge.bin"), nullptr, L"", 60000), -1);
  EXPECT_LT(sent.load(), std::size_t{64} << 20);
  EXPECT_FALSE(FileExists(DestFile("huge.bin")));
  EXPECT_FALSE(FileExists(DestFile("huge.bin.tmp")));
}

TEST_F(DownloadTest, AStalledServerEndsInTheTimeOut) {
  server_.Set("GET", "/stall", {.body = std::string(100000, 's'), .chunkSize = 4096, .stallAfterFirstChunk = true});
  RecordingProgressSink sink;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DownloadFile(Url("/stall"), Dest(), &sink, L"", 400), -1);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 400ms);
  EXPECT_LT(elapsed, 5000ms);
  EXPECT_FALSE(FileExists(DestFile()));
  EXPECT_FALSE(FileExists(DestFile("file.bin.tmp")));  // half a file is not kept
  EXPECT_FALSE(sink.percents.empty());                 // the first chunk was reported
}

TEST_F(DownloadTest, BadCertificatesAreRefused) {
  struct Case {
    const char* name;
    LeafOptions certificate;
    bool trustCa;
  } cases[] = {
      {"self-signed", {.selfSigned = true}, true},
      {"expired", {.expired = true}, true},
      {"wrong host", {.hosts = {"other.example.test"}}, true},
      {"CA not configured", {}, false},
  };
  for (const Case& c : cases) {
    TestServer server({.scheme = TestServer::Scheme::Https, .certificate = c.certificate});
    server.Set("GET", "/file", {.body = "secret installer"});
    TrustCa(c.trustCa ? server.CaFile() : "");
    const std::string url = server.Url("/file");
    EXPECT_EQ(DownloadFile(std::wstring(url.begin(), url.end()), Dest(), nullptr, L"", kTimeoutMs), -1) << c.name;
    EXPECT_FALSE(FileExists(DestFile())) << c.name;
    EXPECT_TRUE(server.Requests().empty()) << c.name;
  }
}

TEST_F(DownloadTest, ARelativeCaBundleIsTakenFromTheExecutableFolder) {
  WriteFile(exeDir_.File("bank-ca.pem"), ReadFile(server_.CaFile()));
  TrustCa("bank-ca.pem");
  server_.Set("GET", "/file", {.body = "ok"});
  EXPECT_EQ(DownloadFile(Url("/file"), Dest(), nullptr, L"", kTimeoutMs), 1);
}

TEST_F(DownloadTest, AnExistingDestinationIsReplaced) {
  WriteFile(DestFile(), "old contents that are longer than the new ones");
  server_.Set("GET", "/file", {.body = "new"});
  EXPECT_EQ(DownloadFile(Url("/file"), Dest(), nullptr, L"", kTimeoutMs), 1);
  EXPECT_EQ(ReadFile(DestFile()), "new");
  EXPECT_FALSE(FileExists(DestFile("file.bin.tmp")));
}

TEST_F(DownloadTest, AFailedRenameIsAFailure) {
  std::filesystem::create_directories(DestFile("taken") + "/inside");
  server_.Set("GET", "/file", {.body = "new"});
  EXPECT_EQ(DownloadFile(Url("/file"), Dest("taken"), nullptr, L"", kTimeoutMs), -1);
  EXPECT_TRUE(std::filesystem::is_directory(DestFile("taken")));
}

// Whatever has the temporary file's name before the download (a stale file of
// an earlier run, a link planted to make the client write elsewhere) is
// replaced, never written through; a failed download removes its own.
TEST_F(DownloadTest, TheTemporaryFileIsAlwaysMadeAfresh) {
  TempDir outside;
  const std::string victim = outside.File("victim");
  struct Case {
    const char* name;
    void (*plant)(const std::string& tmp, const std::string& victim);
    const char* body;
    int result;
  } cases[] = {
      {"stale file", [](const std::string& tmp, const std::string&) { WriteFile(tmp, "stale bytes"); }, "downloaded",
       1},
      {"link to a file", [](const std::string& tmp, const std::string& v) { (void)!symlink(v.c_str(), tmp.c_str()); },
       "downloaded", 1},
      {"link to nothing",
       [](const std::string& tmp, const std::string& v) { (void)!symlink((v + "-new").c_str(), tmp.c_str()); },
       "downloaded", 1},
      {"link, refused body",
       [](const std::string& tmp, const std::string& v) { (void)!symlink(v.c_str(), tmp.c_str()); },
       "{\"code\":\"E1\"}", -1},
  };
  for (const Case& c : cases) {
    WriteFile(victim, "keep me");
    std::filesystem::remove(victim + "-new");
    const std::string tmp = DestFile("file.bin.tmp");
    std::filesystem::remove(tmp);
    std::filesystem::remove(DestFile());
    c.plant(tmp, victim);
    server_.Set("GET", "/file", {.body = c.body});
    EXPECT_EQ(DownloadFile(Url("/file"), Dest(), nullptr, L"", kTimeoutMs), c.result) << c.name;
    EXPECT_EQ(ReadFile(victim), "keep me") << c.name;
    EXPECT_FALSE(FileExists(victim + "-new")) << c.name;
    if (c.result == 1) {
      EXPECT_EQ(ReadFile(DestFile()), "downloaded") << c.name;
      struct stat st {};
      ASSERT_EQ(lstat(DestFile().c_str(), &st), 0) << c.name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
      EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp))) << c.name;
  }
}

TEST_F(DownloadTest, NothingIsFetchedWithoutARequestOrATemporaryFile) {
  server_.Set("GET", "/file", {.body = "x"});
  EXPECT_EQ(DownloadFile(L"ftp://127.0.0.1/file", Dest(), nullptr, L"", kTimeoutMs), 0);
  EXPECT_EQ(DownloadFile(L"no url at all", Dest(), nullptr, L"", kTimeoutMs), 0);
  EXPECT_EQ(DownloadFile(Url("/file"), out_.wpath() + L"missing/file.bin", nullptr, L"", kTimeoutMs), 0);
}

TEST_F(DownloadTest, HttpsIsNeverRedirectedToHttp) {
  TestServer plain({.scheme = TestServer::Scheme::Http});
  plain.Set("GET", "/file", {.body = "plain"});
  server_.Set("GET", "/moved", {.status = 302, .headers = {{"Location", plain.Url("/file")}}});
  server_.Set("GET", "/file", {.body = "secure"});
  server_.Set("GET", "/moved-here", {.status = 301, .headers = {{"Location", server_.Url("/file")}}});
  EXPECT_EQ(DownloadFile(Url("/moved"), Dest(), nullptr, L"", kTimeoutMs), -1);
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_EQ(DownloadFile(Url("/moved-here"), Dest(), nullptr, L"", kTimeoutMs), 1);
  EXPECT_EQ(ReadFile(DestFile()), "secure");
}

TEST_F(DownloadTest, DefaultHeadersComeFirstAndExtraOnesOnlyWhenNew) {
  server_.Set("GET", "/file", {.body = "x"});
  ASSERT_EQ(DownloadFile(Url("/file"), Dest(), nullptr, L"User-Agent: other\r\nX-Token: 7", kTimeoutMs), 1);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& headers = requests[0].headers;
  EXPECT_EQ(headers.find("User-Agent")->second, "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
  EXPECT_EQ(headers.count("User-Agent"), 1u);
  EXPECT_EQ(headers.find("Cache-Control")->second, "no-cache");
  EXPECT_EQ(headers.find("X-Token")->second, "7");
  EXPECT_EQ(headers.count("Cookie"), 0u);
}

TEST_F(DownloadTest, LogsEachStep) {
  TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  server_.Set("GET", "/error", {.body = "{\"code\":1}"});
  EXPECT_EQ(DownloadFile(Url("/error"), Dest(), nullptr, L"", kTimeoutMs), -1);
  const std::string log = ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  const std::string port = std::to_string(server_.Port());
  for (const std::string& line :
       {"[ DownloadFile AfxParseURL ] strServer:127.0.0.1,nPort:" + port + ",strObject:/error",
        std::string("[ DownloadFile ] GetHttpConnection ok"), std::string("[ DownloadFile ] OpenRequest https ok"),
        std::string("[ DownloadFile ] SendRequest ok"), std::string("[ DownloadFile ] 服务器返回码:200\n"),
        std::string("[ DownloadFile ] QueryInfoStatusCode ok"), std::string("[ DownloadFile ] CreateFile ok"),
        std::string("[ DownloadFile ] parse OK"), std::string("[ DownloadFile ] isJson")}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// The address of a download may carry a session token in its query: the log
// names the server and the path only.
TEST_F(DownloadTest, TheLogLeavesOutTheQuery) {
  TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  server_.Set("GET", "/statement.pdf", {.body = "pdf"});
  EXPECT_EQ(DownloadFile(Url("/statement.pdf?sessionId=S3CR3T&x=1#S3CR3T"), Dest(), nullptr, L"", kTimeoutMs), 1);
  const std::string log = ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  EXPECT_NE(log.find(",strObject:/statement.pdf"), std::string::npos) << log;
  EXPECT_EQ(log.find("S3CR3T"), std::string::npos) << log;
}

}  // namespace
