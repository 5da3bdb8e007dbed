#pragma once
// The paint manager of one skinned window: owns the control tree built from
// the skin, lays it out over the client area, finds controls by name, sends
// notifications to the window, runs the message filters, and keeps the
// window's skin settings (minimum and maximum size, caption, opacity, fonts,
// images). Its class-wide part runs the program's message loop and holds the
// language index of every skin text.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dui/control_ui.h"
#include "dui/notify.h"
#include "win32/window_handles.h"

namespace dui {

class COptionUI;
class CWindowEdges;

struct FontInfo {
  std::wstring name;
  int size = 12;
  bool bold = false;
};

class CPaintManagerUI {
 public:
  // Looks up the bytes of an image named by the skin.
  using ImageLoader = std::function<std::optional<std::vector<unsigned char>>(const std::wstring&)>;

  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // The module whose resources hold the skins (kept for the windows that set
  // it; resources are found through win32::FindResource).
  static void SetInstance(void* instance);
  // Runs the UI thread's loop (GTK plus the window messages) until WM_QUIT.
  static void MessageLoop();
  // Releases what the framework holds after the loop ended.
  static void Term();
  // The language whose variant every "a|b|c" text shows (0, 1, 2...).
  static int m_nMultiLanguage;

  void Init(win32::HWND hwnd);
  win32::HWND GetPaintWindow() const { return m_hWndPaint; }
  // The GtkLayout of the client area, into which the controls' widgets go.
  GtkWidget* GetLayoutWidget() const;

  // Takes the control tree and shows it; false without a window or tree.
  bool AttachDialog(CControlUI* root);
  // Null when no control has that name (optional controls).
  CControlUI* FindControl(std::wstring_view name) const;
  CControlUI* GetRoot() const { return m_pRoot.get(); }
  // Lays the tree out over the client area again.
  void NeedUpdate();
  // Shows every text in the current language again.
  void ReloadText();
  // The same, only when the language changed since the texts were shown
  // (a window made before a language change, shown after it).
  void ReloadTextIfStale();
  // The window's title, the one its desktop's window list and switcher
  // show: the text of the first plain label inside the caption band, in the
  // current language, kept up as that label's text changes. A skin without
  // one leaves the title to its window.
  void UpdateWindowTitle();
  bool IsCaptionText(const CControlUI* control) const { return control != nullptr && control == m_pCaptionText; }
  // A control of the tree is being deleted.
  void ForgetControl(const CControlUI* control) {
    if (control == m_pCaptionText) m_pCaptionText = nullptr;
  }

  void SetInitSize(int cx, int cy);
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy);
  void SetMaxInfo(int cx, int cy);
  void SetCaptionRect(const win32::RECT& rc) { m_rcCaption = rc; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = {cx, cy}; }
  // The widths along the left, top, right and bottom edges where a press
  // resizes the window (all 0: it is not resized with the mouse).
  void SetSizeBox(const win32::RECT& rc) { m_rcSizeBox = rc; }
  unsigned char GetOpacity() const { return m_nOpacity; }
  void SetOpacity(unsigned char opacity);

  void AddFont(int id, FontInfo font);
  const FontInfo* GetFont(int id) const;
  void SetImageLoader(ImageLoader loader) { m_imageLoader = std::move(loader); }
  // Decoded once for each monitor scale, then cached; null when missing or
  // not an image.
  GdkPixbuf* GetImage(const std::wstring& name, int scale = 1);

  void AddNotifier(INotifyUI* notifier);
  void RemoveNotifier(INotifyUI* notifier);
  void SendNotify(CControlUI* sender, const wchar_t* type, win32::WPARAM wParam = 0, win32::LPARAM lParam = 0,
                  bool async = false);
  void AddPreMessageFilter(IMessageFilterUI* filter);
  void RemovePreMessageFilter(IMessageFilterUI* filter);
  // Runs the filters over a key or posted message; true when one handled it.
  bool TranslateMessage(const win32::MSG& msg, win32::LRESULT* result = nullptr);
  // The manager's own handling of the window's messages (asynchronous
  // notifications); true when it answered the message.
  bool MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, win32::LRESULT& lRes);

  // Options that share a group name: selecting one clears the others.
  std::vector<COptionUI*> GetOptionGroup(std::wstring_view group) const;

 private:
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);

  win32::HWND m_hWndPaint = nullptr;
  GtkWidget* m_pTopWidget = nullptr;
  std::unique_ptr<CControlUI> m_pRoot;
  CControlUI* m_pCaptionText = nullptr;  // a label of m_pRoot's tree, or null
  SIZE m_szInitWindowSize;
  SIZE m_szMinWindow;
  SIZE m_szMaxWindow;
  win32::RECT m_rcCaption;
  win32::RECT m_rcSizeBox;
  std::unique_ptr<CWindowEdges> m_pEdges;
  SIZE m_szRoundCorner;
  unsigned char m_nOpacity = 255;
  std::map<int, FontInfo> m_fonts;
  ImageLoader m_imageLoader;
  std::map<std::wstring, GdkPixbuf*> m_images;
  std::vector<INotifyUI*> m_notifiers;
  std::vector<IMessageFilterUI*> m_preFilters;
  std::vector<TNotifyUI> m_asyncNotify;
  int m_filterCookie = 0;
  bool m_bLayingOut = false;
  int m_nTextLanguage = 0;  // the language the texts show
};

}  // namespace dui
