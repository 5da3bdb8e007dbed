// The save dialog, answered as a user would: a name typed into GTK's file
// chooser, then Save or Cancel.
#include "win32/file_dialog.h"

#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/gui_fixture.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

using namespace win32;
using testing_support::GuiTest;

// The chooser's own widget: a name it accepted comes to the dialog as its
// "response-requested" (what Enter or the Save button leads to once the
// chooser has checked the name).
GtkWidget* ChooserWidget(GtkWidget* widget) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = ChooserWidget(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

// Answers the next file chooser that comes on screen from the main loop the
// dialog runs in; remembers what it offered.
class ChooserWatch {
 public:
  // An empty `folder` cancels.
  ChooserWatch(std::string folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {
    source_ = g_timeout_add(20, &ChooserWatch::Look, this);
  }
  ~ChooserWatch() {
    if (source_ != 0) g_source_remove(source_);
  }
  bool answered = false;
  std::string offeredName;
  std::vector<std::string> filters;
  bool modal = false;
  GtkWindow* transientFor = nullptr;

 private:
  static gboolean Look(gpointer data) {
    auto* self = static_cast<ChooserWatch*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* widget = GTK_WIDGET(item->data);
      if (!GTK_IS_FILE_CHOOSER_DIALOG(widget) || !gtk_widget_get_visible(widget)) continue;
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      self->offeredName = name ? name : "";
      g_free(name);
      GSList* filters = gtk_file_chooser_list_filters(chooser);
      for (GSList* f = filters; f != nullptr; f = f->next) {
        self->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
      }
      g_slist_free(filters);
      self->modal = gtk_window_get_modal(GTK_WINDOW(widget));
      self->transientFor = gtk_window_get_transient_for(GTK_WINDOW(widget));
      if (self->folder_.empty()) {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
      } else {
        gtk_file_chooser_set_current_folder(chooser, self->folder_.c_str());
        gtk_file_chooser_set_current_name(chooser, self->name_.c_str());
        g_signal_emit_by_name(ChooserWidget(widget), "response-requested");
      }
      self->answered = true;
      self->source_ = 0;
      g_list_free(windows);
      return G_SOURCE_REMOVE;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  std::string folder_;
  std::string name_;
  guint source_ = 0;
};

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
