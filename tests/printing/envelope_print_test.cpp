// Password envelopes: the printers offered (those on local ports, from the
// device URIs of a print server of the test's own), the user name's wrap,
// the texts a request keeps, and the envelope's texts where the layout puts
// them, read back from the printed PDF with pdftotext -bbox.
#include "printing/envelope_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/logger.h"
#include "print_output.h"
#include "printing/page_drawing.h"
#include "printing/printer_ports.h"
#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CupsServer;

std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

TEST(PrinterPortsTest, DeviceUrisMapToThePortsOfLocalPrinters) {
  const struct {
    const wchar_t* uri;
    const wchar_t* port;
  } cases[] = {
      {L"usb://EPSON/LQ-630K?serial=ABC123", L"USB001"},
      {L"usb://Generic/Printer", L"USB001"},
      {L"parallel:/dev/lp0", L"LPT1:"},
      {L"parallel:/dev/lp2", L"LPT3:"},
      {L"serial:/dev/ttyS0", L"COM1:"},
      {L"serial:/dev/ttyS1?baud=9600+bits=8", L"COM2:"},
      {L"serial:/dev/ttyUSB0", L""},
      {L"parallel:/dev/usb/lp0", L""},
      {L"parallel:/dev/lpx", L""},
      {L"socket://192.0.2.10:9100", L""},
      {L"ipp://printer.example/ipp/print", L""},
      {L"lpd://192.0.2.10/queue", L""},
      {L"file:///tmp/out.pdf", L""},
      {L"cups-pdf:/", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::WideToUtf8(c.uri));
    EXPECT_EQ(PortNameOfDeviceUri(c.uri), c.port);
  }
  for (const wchar_t* port : {L"USB001", L"usb003", L"LPT1:", L"Com2:"}) EXPECT_TRUE(IsLocalPortName(port));
  for (const wchar_t* port : {L"", L"US", L"FILE:", L"NUL:", L"192.0.2.1", L"XPSPort:"}) {
    EXPECT_FALSE(IsLocalPortName(port));
  }
}

TEST(PrinterPortsTest, OnlyPrintersOnLocalPortsAreOfferedInTheServersOrder) {
  const CupsServer server(CupsServer::Queue{}, {{"EnvelopeUsb", "usb://Epson/LQ?serial=1"},
                                                {"Lpt", "parallel:/dev/lp0"},
                                                {"Com", "serial:/dev/ttyS0?baud=9600"},
                                                {"Network", "socket://192.0.2.10:9100"},
                                                {"UsbSerial", "serial:/dev/ttyUSB0"}});
  // The test's own queue prints to a file: it is no envelope printer.
  EXPECT_EQ(ReadLocalPortPrinters(), (std::vector<std::wstring>{L"Com", L"EnvelopeUsb", L"Lpt"}));
}

TEST(EnvelopeTextsTest, WrapsTheUserNameIntoAtMostThreeLines) {
  // A character is one unit wide; a line takes five.
  const auto fits = [](std::wstring_view text) { return text.size() <= 5; };
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"", {L""}},
      {L"abcde", {L"abcde"}},
      {L"abcdef", {L"abcde", L"f"}},
      {L"abcdefghij", {L"abcde", L"fghij"}},
      {L"abcdefghijk", {L"abcde", L"fghij", L"k"}},
      {L"abcdefghijklmnopqrst", {L"abcde", L"fghij", L"klmnopqrst"}},  // the third line runs on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::WideToUtf8(c.name));
    EXPECT_EQ(WrapUserName(c.name, fits), c.lines);
  }
  // A first character wider than the line still goes on the first line,
  // and every character is drawn once.
  const auto nothingFits = [](std::wstring_view) { return false; };
  EXPECT_EQ(WrapUserName(L"WXYZ", nothingFits), (std::vector<std::wstring>{L"W", L"X", L"YZ"}));
}

TEST(EnvelopeTextsTest, ARequestReplacesTheTextsItNamesAndKeepsTheOthers) {
  EnvelopeTexts texts;
  MergeEnvelopeTexts({{"userNumber", L"1001"},
                      {"loginName", L"op1"},
                      {"userName", L"张三"},
                      {"title", L"T"},
                      {"password", L"secret1"},
                      {"makeDate", L"2026-12-01"},
                      {"other", L"x"}},
                     texts);
  MergeEnvelopeTexts({{"userNumber", L"1002"}, {"password", L"secret2"}}, texts);
  EXPECT_EQ(texts.userNumber, L"1002");
  EXPECT_EQ(texts.loginName, L"op1");
  EXPECT_EQ(texts.makeDate, L"2026-12-01");
  EXPECT_EQ(texts.password, L"secret2");
  texts.WipePassword();
  EXPECT_TRUE(texts.password.empty());
}

class EnvelopePrintTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    results_ = std::make_unique<printing_test::ResultWindow>();
    printer_ = std::make_unique<CEnvelopePrinter>(results_->Handle());
  }
  void TearDown() override {
    if (printer_) {
      EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
    }
    printer_.reset();
    results_.reset();
  }
  std::vector<int> PrintAndWait(const std::wstring& printer, int copies) {
    EXPECT_TRUE(printer_->Print(printer, copies));
    EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
    Pump(50ms);
    std::vector<int> results;
    results.swap(results_->results);
    return results;
  }

  std::unique_ptr<printing_test::ResultWindow> results_;
  std::unique_ptr<CEnvelopePrinter> printer_;
};

TEST_F(EnvelopePrintTest, TheSixTextsLandAtTheirPlacesOnEachCopy) {
  CupsServer server;
  constexpr double kDpi = 300;  // the queue's resolution
  const double dotsPerMm = kDpi / 25.4;
  const double unit = 72 / kDpi;  // one device unit in points
  const auto points = [&](double dots) { return dots * unit; };
  // The printer default font's line height at this resolution.
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(surface);
  int lineHeight = 0;
  double lineWidth = 0;
  double charWidth = 0;  // the widest character of the name
  {
    PageText text(cr, kDpi, PrinterDefaultFont());
    lineHeight = text.LineHeight();
    lineWidth = text.Width(L"NAMEPART");
    charWidth = text.Width(L"M");
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  ASSERT_GT(lineHeight, 0);
  // Enough parts that the name needs all three lines.
  std::wstring name;
  const int partsPerLine = static_cast<int>(55 * dotsPerMm / lineWidth);
  ASSERT_GT(partsPerLine, 0);
  for (int i = 0; i < partsPerLine * 3 + 1; ++i) name += L"NAMEPART";

  const testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGDEBUG);
  printer_->SetPrintData({{"userNumber", L"U1001"},
                          {"loginName", L"OPER01"},
                          {"userName", name},
                          {"title", L"ENVTITLE"},
                          {"password", L"PW123456"},
                          {"makeDate", L"20261201"}});
  EXPECT_EQ(PrintAndWait(Wide(server.QueueName()), 2), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  EXPECT_NE(log.find("DoMyPrint"), std::string::npos) << log;  // the job did log
  EXPECT_EQ(log.find("PW123456"), std::string::npos) << log;   // never the password
  const int job = server.LatestJobId();
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  EXPECT_EQ(printing_test::JobAttribute(job, "job-name"), "Pwd Print");
  EXPECT_EQ(printing_test::JobAttribute(job, "print-color-mode"), "color");
  const std::string pdf = server.OutputFile();
  ASSERT_EQ(testing_support::PdfPageSizes(pdf).size(), 2u);
  const std::vector<printing_test::Word> words = printing_test::PdfWords(pdf);

  const auto left = [&](double mm) { return points(static_cast<int>(mm * dotsPerMm)); };
  const auto line = [&](int n) { return points(static_cast<int>(n * lineHeight + 42 * dotsPerMm)); };
  const struct {
    const char* text;
    double x;
    double y;
  } placed[] = {
      {"U1001", left(24), line(0)},
      {"OPER01", left(24), line(1)},
      {"20261201", left(156), left(22)},
      {"ENVTITLE", left(95), left(30)},
  };
  for (int page = 0; page < 2; ++page) {
    for (const auto& p : placed) {
      SCOPED_TRACE(std::string(p.text) + " on page " + std::to_string(page));
      const printing_test::Word* word = printing_test::FindWord(words, p.text, page);
      ASSERT_NE(word, nullptr);
      EXPECT_NEAR(word->xMin, p.x, unit);
      EXPECT_NEAR(word->yMin, p.y, unit);
    }
    // The name on lines 2 to 4, split where a line is full.
    std::vector<const printing_test::Word*> nameLines;
    for (const printing_test::Word& word : words) {
      if (word.page == page && word.yMin > line(2) - unit && word.xMin < left(24) + 2 * unit) {
        nameLines.push_back(&word);
      }
    }
    ASSERT_EQ(nameLines.size(), 3u);
    std::string joined;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(nameLines[i]->xMin, left(24), unit);
      EXPECT_NEAR(nameLines[i]->yMin, line(2 + i), unit);
      joined += nameLines[i]->text;
    }
    EXPECT_EQ(Wide(joined), name);
    for (int i = 0; i < 2; ++i) {
      const double width = nameLines[i]->xMax - nameLines[i]->xMin;
      EXPECT_LE(width, 55 * 72 / 25.4 + unit);
      EXPECT_GT(width + charWidth * unit, 55 * 72 / 25.4);  // one character more would not fit
    }
    // The password centred in its rectangle.
    const printing_test::Word* password = printing_test::FindWord(words, "PW123456", page);
    ASSERT_NE(password, nullptr);
    EXPECT_NEAR((password->xMin + password->xMax) / 2, (left(95) + left(195)) / 2, 2 * unit);
    EXPECT_GT(password->yMin, left(48));
    EXPECT_LT(password->yMax, left(78));
  }
}

TEST_F(EnvelopePrintTest, NoCopiesPrintNothingAndStillComplete) {
  CupsServer server;
  printer_->SetPrintData({{"userNumber", L"U1"}});
  EXPECT_EQ(PrintAndWait(Wide(server.QueueName()), 0), std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  EXPECT_FALSE(testing_support::FileExists(server.OutputFile()));
}

TEST_F(EnvelopePrintTest, AnUnknownPrinterPostsResult2AndASecondPressDuringAJobIsRefused) {
  CupsServer server;
  const testing_support::TempDir dir;
  const testing_support::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.File("no-system-bus"));
  EXPECT_EQ(PrintAndWait(L"NoSuchPrinter", 1), std::vector<int>{PRINT_RESULT_UNABLE_SELECT_PRINTER});
  printer_->SetPrintData({{"userNumber", L"U1"}, {"password", L"PW1"}});
  ASSERT_TRUE(printer_->Print(Wide(server.QueueName()), 1));
  EXPECT_FALSE(printer_->Print(Wide(server.QueueName()), 1));
  // A request during the job changes what the window holds, not the job.
  printer_->SetPrintData({{"userNumber", L"U2"}});
  EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
  Pump(50ms);
  EXPECT_EQ(results_->results, std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  EXPECT_EQ(printer_->PrintData().userNumber, L"U2");
}

// The page may send new texts while a job runs (the UI thread rewrites the
// window's record): the envelopes printed hold the texts of the moment the
// job began. The print server is frozen once the job has taken its texts, so
// the new ones arrive before a single envelope is drawn, however fast the
// machine.
TEST_F(EnvelopePrintTest, TextsSentDuringAJobDoNotChangeTheEnvelopesPrinted) {
  CupsServer server;
  const testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGDEBUG);
  // The log file is named at the first line written; whatever it is named,
  // it is the folder's only file.
  const auto logged = [&](const std::string& text) {
    for (const auto& entry : std::filesystem::directory_iterator(logDir.path())) {
      if (testing_support::ReadFile(entry.path().string()).find(text) != std::string::npos) return true;
    }
    return false;
  };
  const struct {
    const char* key;
    const wchar_t* before;
    const wchar_t* during;
  } texts[] = {
      {"userNumber", L"OLDU1001", L"NEWU2002"}, {"loginName", L"OLDOPER", L"NEWOPER"},
      {"userName", L"OLDNAME", L"NEWNAME"},     {"title", L"OLDTITLE", L"NEWTITLE"},
      {"password", L"OLDPW111", L"NEWPW222"},   {"makeDate", L"20261201", L"20270102"},
  };
  JsParamMapW before, during;
  for (const auto& t : texts) {
    before[t.key] = t.before;
    during[t.key] = t.during;
  }
  printer_->SetPrintData(before);

  ASSERT_TRUE(server.Freeze());
  ASSERT_TRUE(printer_->Print(Wide(server.QueueName()), 2));
  // The job logs its start once it holds its own texts; it then waits for
  // the frozen server before it can draw.
  const bool started = PumpUntil([&] { return logged("come in"); }, 10s);
  if (started) {
    printer_->SetPrintData(during);
    EXPECT_FALSE(printer_->Print(Wide(server.QueueName()), 5));  // the job's printer and copies stay
    EXPECT_FALSE(printer_->Idle());                              // still before the first envelope
  }
  ASSERT_TRUE(server.Thaw());
  EXPECT_TRUE(PumpUntil([&] { return printer_->Idle(); }, 30s));
  ShutdownLogger();                                        // the job logs no more
  EXPECT_FALSE(logged("OLDPW111") || logged("NEWPW222"));  // no password ever
  ASSERT_TRUE(started);
  Pump(50ms);
  EXPECT_EQ(results_->results, std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  EXPECT_EQ(printer_->PrintData().userNumber, L"NEWU2002");  // the window holds the new texts

  const int job = server.LatestJobId();
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  const std::string pdf = server.OutputFile();
  ASSERT_EQ(testing_support::PdfPageSizes(pdf).size(), 2u);  // the copies of the job's start
  const std::vector<printing_test::Word> words = printing_test::PdfWords(pdf);
  for (int page = 0; page < 2; ++page) {
    for (const auto& t : texts) {
      SCOPED_TRACE(std::string(t.key) + " on page " + std::to_string(page));
      EXPECT_NE(printing_test::FindWord(words, win32::WideToUtf8(t.before), page), nullptr);
      EXPECT_EQ(printing_test::FindWord(words, win32::WideToUtf8(t.during), page), nullptr);
    }
  }
}

}  // namespace
