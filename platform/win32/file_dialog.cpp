#include "win32/file_dialog.h"

#include <gtk/gtk.h>

#include <cwchar>
#include <string>
#include <vector>

#include "win32/code_page.h"
#include "win32/internal/window_internal.h"
#include "win32/main_thread.h"
#include "win32/window.h"

namespace win32 {
namespace {

// Windows matches patterns without regard to case; GTK's patterns do, so
// each letter becomes a class of both cases ("*.pdf" -> "*.[pP][dD][fF]").
std::string CaselessPattern(const std::string& pattern) {
  std::string out;
  for (const char c : pattern) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    if (lower == upper) {
      out += c;
    } else {
      out += std::string("[") + lower + upper + "]";
    }
  }
  return out;
}

// The filter pairs of the caller: ends at an empty text or a lone half pair.
void AddFilters(GtkFileChooser* chooser, const wchar_t* filter) {
  while (filter != nullptr && *filter != L'\0') {
    const wchar_t* patterns = filter + std::wcslen(filter) + 1;
    if (*patterns == L'\0') break;
    GtkFileFilter* entry = gtk_file_filter_new();
    gtk_file_filter_set_name(entry, detail::ToUtf8(filter).c_str());
    const std::string list = detail::ToUtf8(patterns);
    gchar** parts = g_strsplit(list.c_str(), ";", -1);
    for (gchar** part = parts; *part != nullptr; ++part) {
      g_strstrip(*part);
      if (**part != '\0') gtk_file_filter_add_pattern(entry, CaselessPattern(*part).c_str());
    }
    g_strfreev(parts);
    gtk_file_chooser_add_filter(chooser, entry);  // takes the floating reference
    filter = patterns + std::wcslen(patterns) + 1;
  }
}

// The user's download folder (XDG_DOWNLOAD_DIR) where it exists, else the
// home folder.
std::string SaveFolder() {
  const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads != nullptr && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
  return g_get_home_dir();
}

// The dialog itself, on the main thread: the chosen path, empty on cancel.
std::string Ask(HWND owner, const std::string& title, const wchar_t* filter, const std::string& offered,
                bool confirmOverwrite) {
  GtkWindow* parent = nullptr;
  if (owner != nullptr) {
    const auto record = detail::FindWindow(owner);
    if (record && detail::IsTopLevel(*record)) parent = GTK_WINDOW(record->widget);
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (parent == nullptr) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, confirmOverwrite ? TRUE : FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  AddFilters(chooser, filter);
  // A bare name is offered in the user's download folder: the process's
  // working folder means nothing to a user.
  if (offered.find('/') == std::string::npos) gtk_file_chooser_set_current_folder(chooser, SaveFolder().c_str());
  if (!offered.empty()) {
    gchar* folder = g_path_get_dirname(offered.c_str());
    gchar* name = g_path_get_basename(offered.c_str());
    if (offered.find('/') != std::string::npos) gtk_file_chooser_set_current_folder(chooser, folder);
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(folder);
    g_free(name);
  }
  std::string chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* file = gtk_file_chooser_get_filename(chooser);
    if (file != nullptr) chosen = file;
    g_free(file);
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
  if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) return 0;
  // Without a title of the caller's the dialog takes its owner's, which is
  // in the user's language.
  std::string title = ofn->lpstrTitle != nullptr ? detail::ToUtf8(ofn->lpstrTitle) : "";
  if (title.empty() && ofn->hwndOwner != nullptr) title = detail::ToUtf8(GetWindowTextW(ofn->hwndOwner));
  const std::string offered = detail::ToUtf8(std::wstring(ofn->lpstrFile, wcsnlen(ofn->lpstrFile, ofn->nMaxFile)));
  std::string chosen;
  detail::CallOnMainThread([&]() -> LRESULT {
    chosen = Ask(ofn->hwndOwner, title, ofn->lpstrFilter, offered, (ofn->Flags & OFN_OVERWRITEPROMPT) != 0);
    return 0;
  });
  if (chosen.empty()) return 0;
  std::wstring path = Utf8ToWideLossy(chosen);
  if (ofn->lpstrDefExt != nullptr && *ofn->lpstrDefExt != L'\0') {
    const std::size_t slash = path.rfind(L'/');
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
      path += L'.';
      path += ofn->lpstrDefExt;
    }
  }
  if (path.size() + 1 > ofn->nMaxFile) return 0;
  std::wmemcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  return 1;
}

}  // namespace win32
