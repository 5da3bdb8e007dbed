#include "app/utility_hooks_link.h"

#include <gtk/gtk.h>

#include "core/utility_hooks.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"

namespace {

win32::HWND g_mainWindow = nullptr;

void SendToMain(MainWindowHandle window, unsigned message) {
  win32::SendMessageW(static_cast<win32::HWND>(window), message, 0, 0);
}

MainWindowHandle MainWindow() { return g_mainWindow; }

void ErrorDialog(const std::wstring& text, const std::wstring& caption) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                             win32::WideToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), win32::WideToUtf8(caption).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

void ConnectUtilityHooks(win32::HWND mainWindow) {
  g_mainWindow = mainWindow;
  UtilityHooks& hooks = GetUtilityHooks();
  hooks.sendMessage = SendToMain;
  hooks.frameworkMainWindow = MainWindow;
  hooks.showErrorBox = ErrorDialog;
}
