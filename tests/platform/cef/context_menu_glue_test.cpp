// The page's right-click menu as the context menu handler sees and changes
// it, with right clicks delivered to a real WebKit view under Xvfb.
#include "browser_fixture.h"
#include "cef/browser/cef_context_menu_handler.h"
#include "win32/window.h"

namespace cef_test {
namespace {

constexpr int kSaveCommand = MENU_ID_USER_FIRST + 7;

class MenuClient : public RecordingClient, public CefContextMenuHandler {
 public:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }

  // CefContextMenuHandler:
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    ++menus;
    engineItems = model->GetCount();
    typeFlags = params->GetTypeFlags();
    linkUrl = params->GetLinkUrl().ToString();
    pageUrl = params->GetPageUrl().ToString();
    model->Clear();
    if (addItem) model->AddItem(kSaveCommand, label);
  }
  bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>, int command_id,
                            cef_event_flags_t) override {
    commands.push_back(command_id);
    return true;
  }

  bool addItem = false;
  std::string label = "Save page";
  int menus = 0;
  int engineItems = 0;
  int typeFlags = 0;
  std::string linkUrl;
  std::string pageUrl;
  std::vector<int> commands;
};

// The first label inside a widget, depth first.
GtkLabel* FindLabel(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkLabel* found = nullptr;
  for (GList* it = children; it && !found; it = it->next) found = FindLabel(GTK_WIDGET(it->data));
  g_list_free(children);
  return found;
}

class ContextMenuTest : public BrowserTest {
 protected:
  // A page with a link over its top-left corner. With `record` the menu is
  // kept instead of shown.
  CefRefPtr<CefBrowser> Open(bool record = true) {
    CefRefPtr<CefBrowser> browser = Create(
        "data:text/html,<body style='margin:0'><a href='https://bank.test/help' "
        "style='display:block;width:100px;height:40px'>help</a></body>");
    EXPECT_TRUE(WaitForLoadEnd());
    if (!record) return browser;
    // The menu WebKit would show after the handler: recorded, not shown.
    g_signal_connect(win32::GetWindowWidget(browser->GetHost()->GetWindowHandle()), "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    ContextMenuTest* self) -> gboolean {
                       self->shown_ = WEBKIT_CONTEXT_MENU(g_object_ref(menu));
                       return TRUE;
                     }),
                     this);
    return browser;
  }
  void TearDown() override {
    if (shown_) g_object_unref(shown_);
    BrowserTest::TearDown();
  }

  CefRefPtr<MenuClient> menuClient_{new MenuClient()};
  WebKitContextMenu* shown_ = nullptr;  // what reached the screen, if anything
};

TEST_F(ContextMenuTest, ClearedModelShowsNoMenu) {
  client_ = menuClient_.get();
  CefRefPtr<CefBrowser> browser = Open();
  SendButtonPress(browser, 300, 300, 3);
  ASSERT_TRUE(WaitUntil([&] { return menuClient_->menus == 1; }));
  EXPECT_GT(menuClient_->engineItems, 0);  // the handler saw WebKit's own items
  EXPECT_EQ(menuClient_->typeFlags, CM_TYPEFLAG_PAGE);
  EXPECT_EQ(menuClient_->pageUrl, browser->GetMainFrame()->GetURL().ToString());
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(shown_, nullptr);
}

TEST_F(ContextMenuTest, AddedItemReachesTheHandlerWhenChosen) {
  menuClient_->addItem = true;
  client_ = menuClient_.get();
  CefRefPtr<CefBrowser> browser = Open();
  SendButtonPress(browser, 20, 20, 3);
  ASSERT_TRUE(WaitUntil([&] { return shown_ != nullptr; }));
  EXPECT_EQ(menuClient_->typeFlags & CM_TYPEFLAG_LINK, CM_TYPEFLAG_LINK);
  EXPECT_EQ(menuClient_->linkUrl, "https://bank.test/help");

  ASSERT_EQ(webkit_context_menu_get_n_items(shown_), 1u);
  WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(shown_, 0);
  GAction* action = webkit_context_menu_item_get_gaction(item);
  ASSERT_NE(action, nullptr);
  g_action_activate(action, nullptr);
  EXPECT_EQ(menuClient_->commands, std::vector<int>{kSaveCommand});
}

// Client labels mark mnemonics as Windows menus do; the shown menu draws the
// marked letter underlined, never the '&', and "&&" as one '&'.
TEST_F(ContextMenuTest, ClientLabelsShowTheirMnemonicsTheGtkWay) {
  menuClient_->addItem = true;
  menuClient_->label = "&Save && close_all";
  client_ = menuClient_.get();
  CefRefPtr<CefBrowser> browser = Open(false);
  std::string text;
  std::string markup;
  bool underline = false;
  WhenWindowShown([&](GtkWindow* window) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (!GTK_IS_MENU(child)) return false;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    if (GtkLabel* label = items ? FindLabel(GTK_WIDGET(items->data)) : nullptr) {
      text = gtk_label_get_text(label);
      markup = gtk_label_get_label(label);
      underline = gtk_label_get_use_underline(label);
    }
    g_list_free(items);
    gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    return true;
  });
  SendButtonPress(browser, 300, 300, 3);
  ASSERT_TRUE(WaitUntil([&] { return !text.empty(); }));
  EXPECT_EQ(text, "Save & close_all");
  EXPECT_EQ(markup, "_Save & close__all");
  EXPECT_TRUE(underline);
}

}  // namespace
}  // namespace cef_test
