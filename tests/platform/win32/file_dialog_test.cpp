// The save dialog, answered as a user would: a name typed into GTK's file
// chooser, then Save or Cancel.
#include "win32/file_dialog.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/gui_fixture.h"
#include "support/file_chooser_watch.h"
#include "support/scoped_env.h"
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

// The folder the dialog shows, once it has loaded it, and a screenshot of
// the dialog once it has been drawn on screen.
struct ShownDialog {
  std::string folder;
  bool rendered = false;
};

ShownDialog LookAt(GtkWidget* dialog, const std::string& render) {
  ShownDialog shown;
  int draws = 0;
  const gulong handler = g_signal_connect_after(dialog, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) {
                                                  ++*static_cast<int*>(count);
                                                  return FALSE;
                                                }),
                                                &draws);
  gchar* folder = nullptr;
  // Runs inside the dialog's own loop: its folder loads and it draws there.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((draws == 0 || (folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) == nullptr) &&
         std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
  }
  g_signal_handler_disconnect(dialog, handler);
  shown.folder = folder ? folder : "";
  g_free(folder);
  if (draws == 0) return shown;
  // The screen's pixels with the window manager's frame, whose caption shows
  // the title.
  GdkRectangle frame;
  gdk_window_get_frame_extents(gtk_widget_get_window(dialog), &frame);
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), frame.x, frame.y, frame.width, frame.height);
  if (shot == nullptr) return shown;
  shown.rendered = gdk_pixbuf_save(shot, render.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return shown;
}

// A bare name is offered in the user's download folder (XDG_DOWNLOAD_DIR of
// user-dirs.dirs) where that folder exists, else in the home folder; never
// in the process's working folder. Without a title of the caller's the
// dialog takes its owner's. The renders land in <build>/renders.
TEST_F(FileDialogTest, ABareNameIsOfferedInTheDownloadFolderUnderTheOwnersTitle) {
  // The test program's own sandbox home and settings folder (GLib keeps the
  // first ones it read).
  const std::filesystem::path home = g_get_home_dir();
  const std::filesystem::path userDirs = std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs";
  std::filesystem::create_directories(userDirs.parent_path());
  std::filesystem::create_directories(home / "下载");
  std::filesystem::create_directories(dir_.File("elsewhere"));
  std::filesystem::create_directories(RIDOR_RENDER_DIR);
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  struct Case {
    const char* name;
    std::string userDirs;  // empty: no user-dirs.dirs
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"downloads", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", home / "下载"},
      {"absolute", "XDG_DOWNLOAD_DIR=\"" + dir_.File("elsewhere") + "\"\n", dir_.File("elsewhere")},
      {"missing_folder", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", home},
      {"no_download_entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home},
      {"no_user_dirs", "", home},
  };
  HWND owner = CreateWindowExW(0, L"打印预览", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, {});
  ASSERT_NE(owner, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(userDirs);
    if (!c.userDirs.empty()) testing_support::WriteFile(userDirs.string(), c.userDirs);
    g_reload_user_special_dirs_cache();
    const std::string render = std::string(RIDOR_RENDER_DIR) + "/save_dialog_" + c.name + ".png";
    ShownDialog shown;
    ChooserWatch* current = nullptr;
    ChooserWatch watch("", "", [&] { shown = LookAt(current->dialog, render); });
    current = &watch;
    wchar_t file[260] = L"OutPut.pdf";
    OPENFILENAMEW ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    ASSERT_TRUE(watch.answered);
    EXPECT_EQ(shown.folder, c.expected.string());
    EXPECT_EQ(watch.title, "打印预览");
    EXPECT_EQ(watch.offeredName, "OutPut.pdf");
    EXPECT_TRUE(shown.rendered) << render;
  }
  DestroyWindow(owner);
  std::filesystem::remove(userDirs);
  g_reload_user_special_dirs_cache();
  std::filesystem::current_path(working);
}
}  // namespace
