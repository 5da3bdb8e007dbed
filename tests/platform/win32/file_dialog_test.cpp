// The save dialog, answered as a user would: a name typed into GTK's file
// chooser, then Save or Cancel.
#include "win32/file_dialog.h"

#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/gui_fixture.h"
#include "support/file_chooser_watch.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

using namespace win32;
using testing_support::ChooserWatch;
using testing_support::GuiTest;

constexpr wchar_t kFilter[] = L"PDF文件(*.pdf)\0*.pdf;\0All Files\0*.*\0";

class FileDialogTest : public GuiTest {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(FileDialogTest, FromAWorkerTheChosenPathComesBackInTheBuffer) {
  ChooserWatch watch(dir_.path(), "回单.pdf");
  wchar_t file[260] = L"OutPut.pdf";
  OPENFILENAMEW ofn;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ofn.Flags = OFN_EXPLORER;
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = GetSaveFileNameW(&ofn); });
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(std::wstring(file), Utf8ToWideLossy(dir_.File("回单.pdf")));
  EXPECT_EQ(watch.offeredName, "OutPut.pdf");
  EXPECT_EQ(watch.filters, (std::vector<std::string>{"PDF文件(*.pdf)", "All Files"}));
  EXPECT_TRUE(watch.modal);
}

TEST_F(FileDialogTest, CancelLeavesTheBufferAsItWas) {
  ChooserWatch watch("", "");
  wchar_t file[260] = L"OutPut.pdf";
  OPENFILENAMEW ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_TRUE(watch.answered);
  EXPECT_EQ(std::wstring(file), L"OutPut.pdf");
}

TEST_F(FileDialogTest, APathLongerThanTheBufferIsNoAnswer) {
  ChooserWatch watch(dir_.path(), std::string(40, 'n') + ".pdf");
  wchar_t file[32] = L"OutPut.pdf";
  OPENFILENAMEW ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 32;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::wstring(file), L"OutPut.pdf");
}

TEST_F(FileDialogTest, DefaultExtensionIsAddedToANameWithoutOne) {
  HWND owner = CreateWindowExW(0, L"owner", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, {});
  ASSERT_NE(owner, nullptr);
  ChooserWatch watch(dir_.path(), "statement");
  wchar_t file[260] = L"";
  OPENFILENAMEW ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ofn.lpstrDefExt = L"pdf";
  EXPECT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::wstring(file), Utf8ToWideLossy(dir_.File("statement.pdf")));
  EXPECT_EQ(watch.transientFor, GTK_WINDOW(GetWindowWidget(owner)));
  DestroyWindow(owner);
}

}  // namespace
