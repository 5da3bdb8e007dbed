/*
 * Runs the client's context menu handler over WebKit's menu. WebKit's items are mirrored into a
 * CefMenuModel, and the handler sees that model together with the hit-test details. The menu is
 * then rebuilt from whatever the model holds. Items that came from WebKit go back as the same
 * objects. Added items become GActions whose activation calls the handler's command method.
 */
#include "cef/browser/context_menu_glue.h"

#include <map>
#include <string>

#include "cef/browser/browser_view.h"
#include "cef/browser/cef_context_menu_handler.h"
#include "win32/menu.h"

namespace cef_internal {

namespace {

// WebKit's own items keep their actions; these get the framework's ids so
// that a handler can find and remove them.
int CommandIdOf(WebKitContextMenuAction action) {
  // Nine stock actions map to framework ids; any other action gives -1, and the caller then
  // numbers the item itself.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return MENU_ID_BACK;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return MENU_ID_FORWARD;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return MENU_ID_RELOAD;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return MENU_ID_STOPLOAD;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MENU_ID_CUT;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MENU_ID_COPY;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return MENU_ID_PASTE;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return MENU_ID_DELETE;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MENU_ID_SELECT_ALL;
    default:
      return -1;
  }
}

// Items of WebKit without a framework id, numbered above the client's range.
constexpr int kEngineItemBase = MENU_ID_USER_LAST + 1;

// The flags add up: every menu has PAGE, and a link on an image gets LINK and MEDIA together. Null
// strings from WebKit become empty ones.
CefContextMenuInfo InfoOf(WebKitWebView* view, WebKitHitTestResult* hit) {
  CefContextMenuInfo info;
  info.typeFlags = CM_TYPEFLAG_PAGE;
  if (webkit_hit_test_result_context_is_link(hit)) {
    info.typeFlags |= CM_TYPEFLAG_LINK;
    const char* link = webkit_hit_test_result_get_link_uri(hit);
    info.linkUrl = link ? link : "";
  }
  if (webkit_hit_test_result_context_is_image(hit) || webkit_hit_test_result_context_is_media(hit)) {
    info.typeFlags |= CM_TYPEFLAG_MEDIA;
  }
  if (webkit_hit_test_result_context_is_selection(hit)) info.typeFlags |= CM_TYPEFLAG_SELECTION;
  if (webkit_hit_test_result_context_is_editable(hit)) {
    info.typeFlags |= CM_TYPEFLAG_EDITABLE;
    info.editable = true;
  }
  const char* uri = webkit_web_view_get_uri(view);
  info.pageUrl = uri ? uri : "";
  return info;
}

// The action's signal closure owns this and deletes it on disconnect, so a later activation still
// reaches the browser and params.
struct Command {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefContextMenuParams> params;
  int id;
};

// A stateful (check) action is flipped before the handler runs. The handler is looked up at
// activation time, so a browser that has lost its view or client gets no call.
void Activate(GSimpleAction* action, GVariant*, Command* command) {
  if (GVariant* state = g_action_get_state(G_ACTION(action))) {
    g_simple_action_set_state(action, g_variant_new_boolean(!g_variant_get_boolean(state)));
    g_variant_unref(state);
  }
  BrowserView* view = command->browser->View();
  if (!view || !view->Client()) return;
  if (CefRefPtr<CefContextMenuHandler> handler = view->Client()->GetContextMenuHandler()) {
    handler->OnContextMenuCommand(command->browser, command->browser->GetMainFrame(), command->params, command->id,
                                  EVENTFLAG_NONE);
  }
}

WebKitContextMenuItem* ClientItem(const CefMenuModel::Item& item, const Command& command) {
  // The id makes the name, e.g. id 26501 gives "cef-command-26501".
  const std::string name = "cef-command-" + std::to_string(item.commandId);
  GSimpleAction* action = item.type == CefMenuModel::ItemType::Check
                              ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(item.checked))
                              : g_simple_action_new(name.c_str(), nullptr);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(Activate), new Command(command),
      +[](gpointer data, GClosure*) { delete static_cast<Command*>(data); }, GConnectFlags(0));
  // Labels mark their mnemonic with '&', as Windows menus do; WebKit's menu
  // draws GTK's '_' marks and would show the '&' itself.
  WebKitContextMenuItem* menuItem = webkit_context_menu_item_new_from_gaction(
      G_ACTION(action), win32::MnemonicLabel(item.label.ToString()).c_str(), nullptr);
  // Drops this function's reference; the menu item keeps the action.
  g_object_unref(action);
  return menuItem;
}

}  // namespace

bool RunContextMenuHandler(CefRefPtr<CefBrowser> browser, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  BrowserView* view = browser->View();
  // With no view, client or handler, false lets WebKit show its own menu unchanged.
  CefRefPtr<CefContextMenuHandler> handler = view && view->Client() ? view->Client()->GetContextMenuHandler() : nullptr;
  if (!handler) return false;

  CefRefPtr<CefMenuModel> model(new CefMenuModel());
  // The extra reference keeps each item alive through webkit_context_menu_remove_all below, so it
  // can be appended again.
  std::map<int, WebKitContextMenuItem*> engineItems;  // referenced until rebuilt
  int index = 0;
  for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next, ++index) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (webkit_context_menu_item_is_separator(item)) {
      model->AddSeparator();
      continue;
    }
    int id = CommandIdOf(webkit_context_menu_item_get_stock_action(item));
    // Unmapped items are numbered by position, with separators counted: an item at index 4 gets
    // kEngineItemBase + 4, which keeps ids unique within one menu.
    if (id < 0) id = kEngineItemBase + index;
    engineItems[id] = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
    // The label stays empty here; the rebuild reuses the WebKit item, which keeps its own text.
    model->AddItem(id, "");
  }

  CefRefPtr<CefContextMenuParams> params(new CefContextMenuParams(InfoOf(view->WebView(), hit)));
  handler->OnBeforeContextMenu(browser, browser->GetMainFrame(), params, model);

  // Rebuilds in model order, so the handler's removals, reordering and additions all take effect.
  webkit_context_menu_remove_all(menu);
  for (const CefMenuModel::Item& item : model->Items()) {
    if (item.type == CefMenuModel::ItemType::Separator) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    } else if (auto found = engineItems.find(item.commandId); found != engineItems.end()) {
      webkit_context_menu_append(menu, found->second);
    } else {
      // Ids that match no WebKit item are the handler's additions.
      webkit_context_menu_append(menu, ClientItem(item, Command{browser, params, item.commandId}));
    }
  }
  // Items that were appended are now held by the menu; items the handler removed are freed here.
  for (auto& [id, item] : engineItems) g_object_unref(item);
  // An empty model means the handler cleared the menu, so none is shown.
  return model->GetCount() == 0;
}

}  // namespace cef_internal
