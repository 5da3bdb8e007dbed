/*
 * Drives one skinned window on GTK. Init hooks the window's message filter, key and button signals
 * and resizing edges; AttachDialog takes the control tree, lays it out and picks the caption label
 * whose text becomes the window title. Notifications go to the registered notifiers at once, or
 * are queued behind a posted private message that MessageHandler later delivers. Key presses
 * become WM_KEYDOWN messages that the pre-filters see before the window, and left presses on the
 * caption band start a window drag. Images are decoded through the skin's loader once per name and
 * scale and held until the manager is destroyed.
 */
#include "dui/paint_manager_ui.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cassert>

#include "dui/label_ui.h"
#include "dui/option_ui.h"
#include "dui/ui_log.h"
#include "dui/window_edges.h"
#include "win32/clock.h"
#include "win32/code_page.h"
#include "win32/icon.h"
#include "win32/input.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace dui {
namespace {

// An icon of the desktop's theme, 48 logical pixels square drawn for the
// monitor's scale (controls scale it to their size); null when the theme has
// none of that name.
GdkPixbuf* LoadThemeIcon(const std::wstring& name, int scale) {
  // Forced to this size, so each theme icon arrives 48 pixels square times the scale.
  constexpr int kSize = 48;
  return gtk_icon_theme_load_icon_for_scale(gtk_icon_theme_get_default(), win32::WideToUtf8(name).c_str(), kSize, scale,
                                            GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
}

// "logo.png" drawn for a scale of 2: "logo@2x.png".
std::wstring ScaledImageName(const std::wstring& name, int scale) {
  const std::size_t dot = name.rfind(L'.');
  const std::wstring suffix = L"@" + std::to_wstring(scale) + L"x";
  return dot == std::wstring::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
}

// The private message that carries notifications sent "later" (windowinit).
constexpr win32::UINT kAsyncNotifyMessage = win32::WM_APP + 0x3F00;

void* g_instance = nullptr;
// Each Init takes the next cookie, which names this manager's filter to RemoveMessageFilter.
std::atomic<int> g_nextFilterCookie{0x4455};

// Maps a GDK key to the virtual-key code the filters compare; 0 for keys without one.
int VirtualKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Escape:
      return win32::VK_ESCAPE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return win32::VK_RETURN;
    case GDK_KEY_Tab:
      return win32::VK_TAB;
    case GDK_KEY_BackSpace:
      return win32::VK_BACK;
    case GDK_KEY_Delete:
      return win32::VK_DELETE;
    case GDK_KEY_space:
      return win32::VK_SPACE;
    default:
      break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) {
    // F1 to F12 run in sequence in both code sets, so F5 gives VK_F1 + 4.
    return win32::VK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
  }
  // Letters map by their upper case, so 'a' and 'A' both give 0x41; digits give their ASCII codes.
  const guint upper = gdk_keyval_to_upper(keyval);
  if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) {
    return static_cast<int>(upper);
  }
  return 0;
}

}  // namespace

int CPaintManagerUI::m_nMultiLanguage = 0;

void CPaintManagerUI::SetInstance(void* instance) { g_instance = instance; }
void CPaintManagerUI::MessageLoop() {
  assert(win32::IsMainThread());
  win32::RunMessageLoop();
}

void CPaintManagerUI::Term() {
  // Every window's resources go with its manager; nothing is held class-wide.
}

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
  m_pRoot.reset();
  m_pEdges.reset();
  if (m_hWndPaint && win32::IsWindow(m_hWndPaint)) {
    win32::RemoveMessageFilter(m_hWndPaint, m_filterCookie);
  }
  if (m_pTopWidget) {
    // Cuts every handler connected with this manager as data, so no key or button callback reaches
    // a destroyed manager.
    g_signal_handlers_disconnect_by_data(m_pTopWidget, this);
    g_object_unref(m_pTopWidget);
  }
  // Missing images are cached as null; each other entry holds the reference taken when it was
  // loaded.
  for (auto& [name, image] : m_images) {
    if (image) g_object_unref(image);
  }
}

void CPaintManagerUI::Init(win32::HWND hwnd) {
  assert(win32::IsMainThread());
  m_hWndPaint = hwnd;
  m_filterCookie = g_nextFilterCookie++;
  win32::AddMessageFilter(hwnd, m_filterCookie, [this](win32::MSG& msg) { return TranslateMessage(msg); });
  GtkWidget* top = win32::GetWindowWidget(hwnd);
  // Without a GTK window under the handle the filter still runs, but no key, button or edge
  // handling is set up.
  if (!top || !GTK_IS_WINDOW(top)) return;
  // This reference keeps the widget alive until the destructor drops it.
  m_pTopWidget = GTK_WIDGET(g_object_ref(top));
  gtk_widget_add_events(top, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
  // The size box's edges first: they lie over the caption's ends.
  m_pEdges = std::make_unique<CWindowEdges>(top, &m_rcSizeBox);
  g_signal_connect(top, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(top, "button-press-event", G_CALLBACK(OnButtonPress), this);
}

GtkWidget* CPaintManagerUI::GetLayoutWidget() const {
  return m_hWndPaint ? win32::GetWindowContainer(m_hWndPaint) : nullptr;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  // Ownership of root passes only on success; on false the caller still owns it.
  if (!root || !m_hWndPaint) return false;
  m_pRoot.reset(root);
  // The tree's texts are made in the current language; ReloadTextIfStale compares against this.
  m_nTextLanguage = m_nMultiLanguage;
  root->Init(this, nullptr);
  NeedUpdate();
  // Laid out over the skin's size: the caption band's labels are known.
  m_pCaptionText = nullptr;
  // Only a non-empty caption band is searched; the first label in ForEach order lying wholly
  // inside it, with a height and a text, becomes the title's source.
  if (m_rcCaption.bottom > m_rcCaption.top) {
    root->ForEach([this](CControlUI* control) {
      const win32::RECT& pos = control->GetPos();
      if (m_pCaptionText == nullptr && control->GetClass() == L"Label" && pos.top >= m_rcCaption.top &&
          pos.bottom <= m_rcCaption.bottom && pos.bottom > pos.top && !control->GetText().empty()) {
        m_pCaptionText = control;
      }
    });
  }
  UpdateWindowTitle();
  return true;
}

void CPaintManagerUI::UpdateWindowTitle() {
  if (m_pCaptionText == nullptr || m_hWndPaint == nullptr) return;
  // The cast holds because only controls whose class is exactly "Label" are chosen.
  const std::wstring title = static_cast<CLabelUI*>(m_pCaptionText)->GetShownText();
  // An empty shown text keeps the previous title.
  if (!title.empty()) win32::SetWindowTextW(m_hWndPaint, title);
}

CControlUI* CPaintManagerUI::FindControl(std::wstring_view name) const {
  CControlUI* found = nullptr;
  // An empty name finds nothing, even where a control has an empty name.
  if (!m_pRoot || name.empty()) return nullptr;
  m_pRoot->ForEach([&](CControlUI* control) {
    // The first match in ForEach order wins; a later control with the same name is never returned.
    if (!found && control->GetName() == name) found = control;
  });
  return found;
}

void CPaintManagerUI::NeedUpdate() {
  // m_bLayingOut blocks re-entry: a layout asked for while SetPos runs is ignored.
  if (!m_pRoot || !m_hWndPaint || m_bLayingOut) return;
  win32::RECT client;
  if (!win32::GetClientRect(m_hWndPaint, &client)) return;
  m_bLayingOut = true;
  m_pRoot->SetPos(client);
  m_bLayingOut = false;
}

void CPaintManagerUI::ReloadText() {
  m_nTextLanguage = m_nMultiLanguage;
  if (m_pRoot) m_pRoot->ForEach([](CControlUI* control) { control->ReloadText(); });
  UpdateWindowTitle();
}

void CPaintManagerUI::ReloadTextIfStale() {
  if (m_nTextLanguage != m_nMultiLanguage) ReloadText();
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = {cx, cy};
  if (m_hWndPaint) {
    // Only the size changes; position, stacking order and activation stay.
    win32::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy,
                        win32::SWP_NOZORDER | win32::SWP_NOMOVE | win32::SWP_NOACTIVATE);
  }
}

void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  m_szMinWindow = {cx, cy};
  if (m_pTopWidget) {
    GdkGeometry hints{};
    hints.min_width = cx;
    hints.min_height = cy;
    // Only the minimum is passed to the GTK window.
    gtk_window_set_geometry_hints(GTK_WINDOW(m_pTopWidget), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
}

void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_szMaxWindow = {cx, cy}; }

void CPaintManagerUI::SetOpacity(unsigned char opacity) {
  m_nOpacity = opacity;
  if (m_hWndPaint) win32::SetLayeredWindowAttributes(m_hWndPaint, 0, opacity, win32::LWA_ALPHA);
}

// A font under an id already added is replaced.
void CPaintManagerUI::AddFont(int id, FontInfo font) { m_fonts[id] = std::move(font); }

const FontInfo* CPaintManagerUI::GetFont(int id) const {
  const auto it = m_fonts.find(id);
  return it == m_fonts.end() ? nullptr : &it->second;
}

GdkPixbuf* CPaintManagerUI::GetImage(const std::wstring& name, int scale) {
  // Scales below 1 count as 1, so scale 0 reads the unscaled entry.
  scale = std::max(scale, 1);
  const std::wstring key = scale == 1 ? name : ScaledImageName(name, scale);
  if (const auto it = m_images.find(key); it != m_images.end()) return it->second;
  GdkPixbuf* image = nullptr;
  // "icon:<name>": the desktop's own icon of that name, as its other
  // programs show it; where its theme has none, the skin's "<name>.svg".
  constexpr std::wstring_view kThemePrefix = L"icon:";
  std::wstring file = name;
  // For "icon:folder" the theme icon is tried first, and file becomes "folder.svg" for the skin
  // lookups below.
  if (name.starts_with(kThemePrefix)) {
    file = name.substr(kThemePrefix.size());
    image = LoadThemeIcon(file, scale);
    file += L".svg";
  }
  // On a scaled monitor a skin's bitmap drawn for that scale, where the skin
  // has one ("logo@2x.png" beside "logo.png"), stays sharp.
  if (auto bytes = !image && scale > 1 && m_imageLoader ? m_imageLoader(ScaledImageName(file, scale)) : std::nullopt) {
    image = win32::DecodeImage(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  }
  if (auto bytes = !image && m_imageLoader ? m_imageLoader(file) : std::nullopt) {
    image = win32::DecodeImage(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  }
  if (!image) Log(L"image \"" + name + L"\" of the skin is missing or not an image");
  // Failures are cached too, so a missing image is looked up and logged only once per key.
  m_images[key] = image;
  return image;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  // A notifier added twice is held once.
  if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end()) {
    m_notifiers.push_back(notifier);
  }
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { std::erase(m_notifiers, notifier); }

void CPaintManagerUI::SendNotify(CControlUI* sender, const wchar_t* type, win32::WPARAM wParam, win32::LPARAM lParam,
                                 bool async) {
  TNotifyUI msg{type, sender, win32::GetTickCount(), wParam, lParam};
  if (async) {
    // Every async call posts one message; the first one handled delivers the whole queue, and the
    // later ones find it empty.
    m_asyncNotify.push_back(std::move(msg));
    win32::PostMessageW(m_hWndPaint, kAsyncNotifyMessage, 0, 0);
    return;
  }
  // A notifier may remove itself while it handles the notification.
  const auto notifiers = m_notifiers;
  for (INotifyUI* notifier : notifiers) {
    // A notifier removed by an earlier one in this round is skipped; one added during it waits for
    // the next notification.
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) {
      notifier->Notify(msg);
    }
  }
}

void CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  if (std::find(m_preFilters.begin(), m_preFilters.end(), filter) == m_preFilters.end()) {
    m_preFilters.push_back(filter);
  }
}

void CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) { std::erase(m_preFilters, filter); }

bool CPaintManagerUI::TranslateMessage(const win32::MSG& msg, win32::LRESULT* result) {
  // Copied because a filter may add or remove filters while it runs; the first one that sets
  // handled ends the search with its answer.
  const auto filters = m_preFilters;
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    const win32::LRESULT answer = filter->MessageHandler(msg.message, msg.wParam, msg.lParam, handled);
    if (handled) {
      if (result) *result = answer;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::MessageHandler(win32::UINT uMsg, win32::WPARAM, win32::LPARAM, win32::LRESULT& lRes) {
  if (uMsg != kAsyncNotifyMessage) return false;
  // The queue is moved out before delivery, so a notification sent async from a handler waits for
  // its own posted message.
  auto pending = std::move(m_asyncNotify);
  // Puts the moved-from vector in a known empty state for new sends.
  m_asyncNotify.clear();
  for (TNotifyUI& msg : pending) {
    const auto notifiers = m_notifiers;
    for (INotifyUI* notifier : notifiers) notifier->Notify(msg);
  }
  lRes = 0;
  return true;
}

std::vector<COptionUI*> CPaintManagerUI::GetOptionGroup(std::wstring_view group) const {
  std::vector<COptionUI*> options;
  if (!m_pRoot) return options;
  m_pRoot->ForEach([&](CControlUI* control) {
    // Controls that are not options answer null and are skipped; an empty group name matches every
    // option without a group.
    auto* option = static_cast<COptionUI*>(control->GetInterface(L"Option"));
    if (option && option->GetGroup() == group) options.push_back(option);
  });
  return options;
}

gboolean CPaintManagerUI::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* manager = static_cast<CPaintManagerUI*>(self);
  const int vk = VirtualKeyOf(event->keyval);
  // Keys without a mapping go on to GTK untouched.
  if (vk == 0) return FALSE;
  const win32::MSG msg{manager->m_hWndPaint, win32::WM_KEYDOWN, static_cast<win32::WPARAM>(vk), 0};
  // A filtered key is consumed; otherwise the window gets the WM_KEYDOWN and GTK still handles the
  // key, since FALSE is returned.
  if (manager->TranslateMessage(msg)) return TRUE;
  win32::SendMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  return FALSE;
}

gboolean CPaintManagerUI::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* manager = static_cast<CPaintManagerUI*>(self);
  // Only a single left press; double-click events and other buttons pass on.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  const win32::RECT caption = manager->m_rcCaption;
  const int width = gtk_widget_get_allocated_width(widget);
  // The caption's right is a distance from the widget's right edge: with width 800 and right 120,
  // x must be below 680.
  const bool inCaption = event->y >= caption.top && event->y < caption.bottom && event->x >= caption.left &&
                         event->x < width - caption.right;
  if (!inCaption) return FALSE;
  // Only clicks that no control took arrive here: the caption drags the window.
  gtk_window_begin_move_drag(GTK_WINDOW(widget), 1, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                             event->time);
  return TRUE;
}

}  // namespace dui
