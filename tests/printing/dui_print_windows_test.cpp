// The file and the envelope print windows: the printers each offers (every
// printer but a fax; only printers on local ports), the copies edit and its
// buttons, the print button reaching a job with the copies typed, and a
// close that only hides the window (the file window's document going with
// it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dui/combo_ui.h"
#include "dui/edit_ui.h"
#include "dui/paint_manager_ui.h"
#include "dui/ui_automation.h"
#include "print_output.h"
#include "printing/dui_print_file.h"
#include "printing/dui_print_pwd.h"
#include "core/language_table.h"
#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CupsServer;

// Converts the test servers' UTF-8 names and URLs to the wide strings the windows take and show.
std::wstring Wide(const std::string& text) { return win32::Utf8ToWideLossy(text); }

class PrintWindowsTest : public testing_support::GuiTest {
 protected:
  // No print server or window is made here. Each test builds a server with the queues it needs and
  // creates its windows as locals. results_ collects the print results those windows post.
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    languages_.SetLanguage(CLanguageTable::SimplifiedChinese);
    g_pLanguageTable = &languages_;
    results_ = std::make_unique<printing_test::ResultWindow>();
  }
  // The windows are locals of the test body and are already destroyed when TearDown runs, so the
  // result window can be released first.
  void TearDown() override {
    results_.reset();
    g_pLanguageTable = nullptr;
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
  }

  template <class Window>
  static void Click(Window& window, const wchar_t* name) {
    dui::CControlUI* control = window.FindControl(name);
    ASSERT_NE(control, nullptr) << win32::WideToUtf8(name);
    control->Activate();
    dui::PumpEvents();
  }
  template <class Window>
  static std::vector<std::wstring> ComboItems(Window& window) {
    // Gives an empty list when there is no Printer combo, so at(0) in a test throws and fails the
    // test rather than reading past the end.
    auto* combo = static_cast<dui::CComboUI*>(window.FindControl(L"Printer"));
    std::vector<std::wstring> items;
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) items.push_back(combo->GetItemAt(i)->GetText());
    return items;
  }

  CLanguageTable languages_;
  std::unique_ptr<printing_test::ResultWindow> results_;
};

// Each window's title and its own first entry in each language.
TEST_F(PrintWindowsTest, TitlesAndTheDefaultEntryFollowTheLanguage) {
  // A default queue and no extra printers, because only the skin's own first entry is checked.
  const CupsServer server(CupsServer::Queue{}, {});
  CDUIPrintPwd envelope(results_->Handle());
  ASSERT_NE(envelope.Create(nullptr, L"PrintPwdPre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE), nullptr);
  CDUIPrintFile file(results_->Handle());
  ASSERT_NE(file.Create(nullptr, L"PrintFilePre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE), nullptr);
  const struct {
    int language;
    const wchar_t* envelopeTitle;
    const wchar_t* fileTitle;
    const wchar_t* defaultEntry;
  } cases[] = {
      {CLanguageTable::SimplifiedChinese, L"密码打印", L"文件打印", L"默认打印机"},
      {CLanguageTable::TraditionalChinese, L"密碼列印", L"檔案列印", L"預設印表機"},
      {CLanguageTable::English, L"Print password envelope", L"Print file", L"Default printer"},
  };
  // SetTitle applies the current language. Each case therefore sets the table and the paint
  // manager first, then calls it on both windows.
  for (const auto& c : cases) {
    languages_.SetLanguage(c.language);
    dui::CPaintManagerUI::m_nMultiLanguage = c.language;
    envelope.SetTitle();
    file.SetTitle();
    EXPECT_EQ(envelope.FindControl(L"title")->GetText(), c.envelopeTitle);
    EXPECT_EQ(file.FindControl(L"title")->GetText(), c.fileTitle);
    EXPECT_EQ(ComboItems(envelope).at(0), c.defaultEntry);
    EXPECT_EQ(ComboItems(file).at(0), c.defaultEntry);
  }
}

TEST_F(PrintWindowsTest, TheEnvelopeWindowOffersOnlyPrintersOnLocalPorts) {
  // Of the three printers only the USB and parallel ones are on local ports; the socket printer
  // must be left out.
  const CupsServer server(CupsServer::Queue{}, {{"EnvelopeUsb", "usb://Epson/LQ?serial=1"},
                                                {"Network", "socket://192.0.2.10:9100"},
                                                {"Lpt", "parallel:/dev/lp0"}});
  CDUIPrintPwd window(results_->Handle());
  ASSERT_NE(window.Create(nullptr, L"PrintPwdPre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE), nullptr);
  window.SetTitle();
  EXPECT_EQ(window.FindControl(L"title")->GetText(), L"密码打印");
  const std::vector<std::wstring> items = ComboItems(window);
  // Three entries: the skin's default entry plus the two local printers.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], L"EnvelopeUsb");
  EXPECT_EQ(items[2], L"Lpt");
  // The default printer prints to a file: the skin's own item is chosen,
  // and printing on it finds no printer of that name.
  EXPECT_EQ(window.PrinterName(), items[0]);
  // The second request names only loginName, so the userNumber from the first one stays.
  window.SetPrintData({{"userNumber", L"U1"}, {"password", L"PW"}});
  window.SetPrintData({{"loginName", L"L1"}});
  EXPECT_EQ(window.GetPrintData().userNumber, L"U1");
  EXPECT_EQ(window.GetPrintData().loginName, L"L1");
  const testing_support::TempDir dir;
  // The system bus address points into an empty temporary folder, so no system bus is reachable
  // during this print.
  const testing_support::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.File("no-system-bus"));
  Click(window, L"printbtn");
  EXPECT_TRUE(PumpUntil([&] { return !results_->results.empty() && window.PrintIdle(); }, 30s));
  // The chosen entry is the skin's default item, which names no printer, so the job reports that
  // it cannot select one.
  EXPECT_EQ(results_->results, std::vector<int>{PRINT_RESULT_UNABLE_SELECT_PRINTER});

  window.ShowWindow(true, false);
  ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowVisible(window.GetHWND()) != 0; }));
  Click(window, L"canclebtn");
  ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowVisible(window.GetHWND()) == 0; }));
  EXPECT_TRUE(win32::IsWindow(window.GetHWND()));
  EXPECT_EQ(window.GetPrintData().userNumber, L"U1");  // the texts stay for the next request
}

TEST_F(PrintWindowsTest, TheFilePrintWindowPrintsTheCopiesTypedAndForgetsItsDocumentWhenHidden) {
  CupsServer::Queue queue;
  queue.name = "Office";
  // The extra printer is named fax and must be left out. That leaves Office, the test's own queue,
  // as the printer chosen.
  const CupsServer server(queue, {{"fax", "socket://192.0.2.10:9100"}});
  testing_support::TestServer web{
      testing_support::TestServer::Options{.scheme = testing_support::TestServer::Scheme::Http}};
  const testing_support::TempDir dir;
  testing_support::WritePdf(dir.File("doc.pdf"), {testing_support::kA4Portrait});
  // Serves the one-page PDF written just above, so DownPrintFile fetches a real document over
  // HTTP.
  web.Set("GET", "/doc", {.contentType = "application/pdf", .body = testing_support::ReadFile(dir.File("doc.pdf"))});

  CDUIPrintFile window(results_->Handle());
  ASSERT_NE(window.Create(nullptr, L"PrintFilePre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE), nullptr);
  window.SetTitle();
  EXPECT_EQ(window.FindControl(L"title")->GetText(), L"文件打印");
  const std::vector<std::wstring> items = ComboItems(window);
  ASSERT_EQ(items.size(), 2u);  // the fax is not offered
  EXPECT_EQ(items[1], L"Office");
  EXPECT_EQ(window.PrinterName(), L"Office");
  EXPECT_TRUE(window.IsBusy());  // nothing fetched yet: the main window does not show it

  window.DownPrintFile(Wide(web.Url("/doc")), L"pdf", 5000);
  // After the download the window is no longer busy and its file is ready to print.
  EXPECT_FALSE(window.IsBusy());
  ASSERT_TRUE(window.IsFileReady());
  // The copies: typed, then stepped; down never goes below 1.
  auto* copies = static_cast<dui::CEditUI*>(window.FindControl(L"editCtrl"));
  ASSERT_NE(copies, nullptr);
  // Typing 0 and then pressing down gives 1, because the copies never go below one.
  copies->TypeText(L"0");
  Click(window, L"btnDown");
  EXPECT_EQ(copies->GetText(), L"1");
  // From 2, two steps up and one down give 3.
  copies->TypeText(L"2");
  Click(window, L"btnUp");
  Click(window, L"btnUp");
  Click(window, L"btnDown");
  EXPECT_EQ(copies->GetText(), L"3");
  Click(window, L"printbtn");
  // Printing resets the edit to 1 for the next job, while this job keeps the 3 typed.
  EXPECT_EQ(copies->GetText(), L"1");
  EXPECT_TRUE(PumpUntil([&] { return !results_->results.empty() && window.PrintIdle(); }, 30s));
  EXPECT_EQ(results_->results, std::vector<int>{PRINT_RESULT_PRINT_COMPLETE});
  ASSERT_TRUE(server.WaitForJob(server.LatestJobId())) << server.ErrorLog();
  // Three pages from a one-page document show that the job printed three copies.
  EXPECT_EQ(testing_support::PdfPageSizes(server.OutputFile()).size(), 3u);

  // A second download, so the close below can be seen to drop the document.
  window.DownPrintFile(Wide(web.Url("/doc")), L"pdf", 5000);
  ASSERT_TRUE(window.IsFileReady());
  window.ShowWindow(true, false);
  ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowVisible(window.GetHWND()) != 0; }));
  Click(window, L"canclebtn");
  ASSERT_TRUE(PumpUntil([&] { return win32::IsWindowVisible(window.GetHWND()) == 0; }));
  // After the close the window is busy and the file is not ready, as before the first download.
  EXPECT_TRUE(window.IsBusy());
  EXPECT_FALSE(window.IsFileReady());
}

}  // namespace
