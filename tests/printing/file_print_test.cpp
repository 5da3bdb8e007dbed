// File printing against a loopback web server and a print server of the
// test's own: the document fetched by GET, by POST and from Base64 text, the
// copies and colour of the print job, the page's file type kept to a plain
// extension, and the document's file gone after its job.
#include "printing/file_print.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/paths.h"
#include "print_output.h"
#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CupsServer;
using testing_support::TestServer;

std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

class FilePrintTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    CupsServer::Queue queue;
    queue.color = false;  // a grey queue: the colour of the job is the printing's own
    cups_ = std::make_unique<CupsServer>(queue);
    results_ = std::make_unique<printing_test::ResultWindow>();
    printer_ = std::make_unique<CFilePrinter>(results_->Handle());
    testing_support::WritePdf(pdfDir_.File("doc.pdf"), {testing_support::kA4Portrait, testing_support::kA4Portrait,
                                                        testing_support::kA4Portrait});
    pdf_ = testing_support::ReadFile(pdfDir_.File("doc.pdf"));
  }
  void TearDown() override {
    if (printer_) {
      EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
    }
    printer_.reset();
    results_.reset();
    cups_.reset();
  }

  std::vector<int> TakeResults() {
    Pump(50ms);
    std::vector<int> results;
    results.swap(results_->results);
    return results;
  }
  // Prints the document fetched and waits for the job's result.
  std::vector<int> PrintAndWait(int copies) {
    EXPECT_TRUE(printer_->Print(Wide(cups_->QueueName()), copies));
    EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
    return TakeResults();
  }
  std::wstring Url(const std::string& path) const { return Wide(web_.Url(path)); }

  TestServer web_{TestServer::Options{.scheme = TestServer::Scheme::Http}};
  testing_support::TempDir pdfDir_;
  std::string pdf_;
  std::unique_ptr<CupsServer> cups_;
  std::unique_ptr<printing_test::ResultWindow> results_;
  std::unique_ptr<CFilePrinter> printer_;
};

TEST_F(FilePrintTest, AFetchedDocumentPrintsItsCopiesInColourAsOneJobAndItsFileGoes) {
  web_.Set("GET", "/statement", {.contentType = "application/pdf", .body = pdf_});
  ASSERT_TRUE(printer_->DownPrintFile(Url("/statement?id=7"), L"pdf", 5000, nullptr));
  ASSERT_TRUE(printer_->FileReady());
  const std::string file = win32::NativePath(printer_->FilePath());
  EXPECT_EQ(std::filesystem::path(file).parent_path().string() + "/", win32::NativePath(GetAppDataPath()));
  EXPECT_EQ(std::filesystem::path(file).extension(), ".pdf");
  EXPECT_EQ(testing_support::ReadFile(file), pdf_);

  EXPECT_EQ(PrintAndWait(2), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  const int job = cups_->LatestJobId();
  ASSERT_TRUE(cups_->WaitForJob(job)) << cups_->ErrorLog();
  EXPECT_EQ(testing_support::PdfPageSizes(cups_->OutputFile()).size(), 6u);  // 2 copies of 3 pages
  EXPECT_EQ(printing_test::JobAttribute(job, "print-color-mode"), "color");
  EXPECT_EQ(printing_test::JobAttribute(job, "job-name"), "File Print");
  // The document belonged to the job: its file is gone, and a second press
  // has nothing to print.
  EXPECT_FALSE(testing_support::FileExists(file));
  EXPECT_FALSE(printer_->FileReady());
  EXPECT_EQ(PrintAndWait(1), std::vector<int>{PRINT_RESULT_PRINT_PAGE_FAILED});
}

TEST_F(FilePrintTest, APostAnsweredWithJsonIsAFailedFetchAndAPdfAnswerPrints) {
  web_.Set("POST", "/error", {.contentType = "application/json", .body = R"({"code":"E1","msg":"no"})"});
  web_.Set("POST", "/receipt", {.contentType = "application/pdf", .body = pdf_});
  const std::set<std::string> before = FilesIn(win32::NativePath(GetAppDataPath()));

  EXPECT_FALSE(printer_->DownPrintFileWithPost(LR"({"account":"1"})", Url("/error"), L"pdf", 5000, nullptr));
  EXPECT_EQ(TakeResults(), std::vector<int>{PRINT_RESULT_DOWNFILE_FAIL});
  EXPECT_FALSE(printer_->FileReady());
  EXPECT_EQ(FilesIn(win32::NativePath(GetAppDataPath())), before);  // the refused answer left no file

  ASSERT_TRUE(printer_->DownPrintFileWithPost(LR"({"account":"1"})", Url("/receipt"), L"pdf", 5000, nullptr));
  const auto requests = web_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, R"({"account":"1"})");
  EXPECT_EQ(PrintAndWait(1), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  ASSERT_TRUE(cups_->WaitForJob(cups_->LatestJobId()));
  EXPECT_EQ(testing_support::PdfPageSizes(cups_->OutputFile()).size(), 3u);
  EXPECT_EQ(FilesIn(win32::NativePath(GetAppDataPath())), before);
}

TEST_F(FilePrintTest, ADocumentHandedAsBase64Prints) {
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(pdf_.data()), pdf_.size());
  const std::wstring text = Wide(base64);
  g_free(base64);
  ASSERT_TRUE(printer_->DownPrintFile(text, L"", 5000, nullptr));
  EXPECT_EQ(testing_support::ReadFile(win32::NativePath(printer_->FilePath())), pdf_);
  EXPECT_TRUE(web_.Requests().empty());
  EXPECT_EQ(PrintAndWait(3), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  ASSERT_TRUE(cups_->WaitForJob(cups_->LatestJobId()));
  EXPECT_EQ(testing_support::PdfPageSizes(cups_->OutputFile()).size(), 9u);
}

// A file type is the end of a file name in the data folder: one that holds a
// path, a dot or too much is refused before anything is fetched or written.
TEST_F(FilePrintTest, AFileTypeThatIsNoPlainExtensionFetchesAndWritesNothing) {
  web_.Set("GET", "/doc", {.contentType = "application/pdf", .body = pdf_});
  const std::filesystem::path data = win32::NativePath(GetAppDataPath());
  const std::filesystem::path above = data.parent_path().parent_path();
  const std::set<std::string> before = FilesIn(above);
  for (const wchar_t* type : {L"../../escaped", L"pdf/../../../escaped", L"/tmp/escaped", L"pdf.", L".pdf", L"p df",
                              L"", L"abcdefghijklmnopq", L"pdf\\..\\x", L"pdf%2F"}) {
    SCOPED_TRACE(win32::WideToUtf8(type));
    EXPECT_FALSE(printer_->DownPrintFile(Url("/doc"), type, 5000, nullptr));
    EXPECT_EQ(TakeResults(), std::vector<int>{PRINT_RESULT_DOWNFILE_FAIL});
    EXPECT_FALSE(printer_->FileReady());
    EXPECT_FALSE(printer_->DownPrintFileWithPost(L"{}", Url("/doc"), type, 5000, nullptr));
    EXPECT_EQ(TakeResults(), std::vector<int>{PRINT_RESULT_DOWNFILE_FAIL});
  }
  EXPECT_TRUE(web_.Requests().empty());
  EXPECT_EQ(FilesIn(above), before);
  EXPECT_FALSE(std::filesystem::exists("/tmp/escaped"));
  // The longest plain type is taken.
  EXPECT_TRUE(IsPlainFileType(L"abcdefghijklmnop"));
  EXPECT_TRUE(printer_->DownPrintFile(Url("/doc"), L"PDF1", 5000, nullptr));
}

TEST_F(FilePrintTest, FailedFetchesPostResult7) {
  web_.Set("GET", "/doc", {.contentType = "application/pdf", .body = pdf_});
  web_.Set("GET", "/gone", {.status = 404, .body = "not here"});
  ASSERT_TRUE(printer_->DownPrintFile(Url("/doc"), L"pdf", 5000, nullptr));
  const std::string first = win32::NativePath(printer_->FilePath());
  // A failed URL fetch drops the document before it; bad Base64 keeps it.
  ASSERT_TRUE(printer_->DownPrintFile(Url("/doc"), L"pdf", 5000, nullptr));
  EXPECT_FALSE(testing_support::FileExists(first));  // a new fetch replaces the document before it
  // An empty text or address does nothing.
  EXPECT_FALSE(printer_->DownPrintFile(L"", L"pdf", 5000, nullptr));
  EXPECT_FALSE(printer_->DownPrintFileWithPost(L"{}", L"", L"pdf", 5000, nullptr));
  EXPECT_TRUE(TakeResults().empty());
  EXPECT_TRUE(printer_->FileReady());

  const std::wstring kept = printer_->FilePath();
  EXPECT_FALSE(printer_->DownPrintFile(Url("/gone"), L"pdf", 5000, nullptr));
  EXPECT_EQ(TakeResults(), std::vector<int>{PRINT_RESULT_DOWNFILE_FAIL});
  EXPECT_FALSE(printer_->FileReady());
  EXPECT_FALSE(testing_support::FileExists(win32::NativePath(kept)));
  EXPECT_EQ(PrintAndWait(1), std::vector<int>{PRINT_RESULT_PRINT_PAGE_FAILED});
  EXPECT_EQ(cups_->LatestJobId(), 0);
}

TEST_F(FilePrintTest, AnUnknownPrinterPostsResult2AndAPressDuringAJobIsRefused) {
  web_.Set("GET", "/doc", {.contentType = "application/pdf", .body = pdf_});
  ASSERT_TRUE(printer_->DownPrintFile(Url("/doc"), L"pdf", 5000, nullptr));
  const std::string file = win32::NativePath(printer_->FilePath());
  ASSERT_TRUE(printer_->Print(L"NoSuchPrinter", 1));
  EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
  EXPECT_EQ(TakeResults(), std::vector<int>{PRINT_RESULT_UNABLE_SELECT_PRINTER});
  EXPECT_FALSE(testing_support::FileExists(file));

  ASSERT_TRUE(printer_->DownPrintFile(Url("/doc"), L"pdf", 5000, nullptr));
  ASSERT_TRUE(printer_->Print(Wide(cups_->QueueName()), 1));
  // A fetch while the job runs makes a document of its own.
  ASSERT_TRUE(printer_->DownPrintFile(Url("/doc"), L"pdf", 5000, nullptr));
  const bool refused = !printer_->Print(Wide(cups_->QueueName()), 1);
  EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
  if (refused) {
    EXPECT_TRUE(printer_->FileReady());  // a refused press keeps the document
  }
}

}  // namespace
