#pragma once
// Watches, in every frame document of the web process, where the keyboard
// focus goes, and reports to the browser side whether the focused element
// takes text (cef/cef_editable_focus.h): once per change of the answer, per
// page. The listeners live in a script world of their own, so the page's
// scripts neither see nor remove them. TID_RENDERER.
#include <webkit2/webkit-web-extension.h>

#include <map>

namespace cef_internal {

class EditableFocus {
 public:
  EditableFocus();
  ~EditableFocus();
  EditableFocus(const EditableFocus&) = delete;
  EditableFocus& operator=(const EditableFocus&) = delete;

  // A new document in `frame` of page `pageId`, before any of its scripts
  // ran: its focus is watched. A new main document has no focused field.
  void Watch(guint64 pageId, WebKitFrame* frame);
  void Forget(guint64 pageId);

 private:
  struct Reporter;
  void Report(guint64 pageId, bool editable);

  WebKitScriptWorld* world_;
  std::map<guint64, bool> reported_;  // by page: the last answer sent
};

}  // namespace cef_internal
