#pragma once
// The web process's half of the sub-frame load failures (cef/cef_frame_load.h):
// finds the frame elements whose document failed and navigates them.
// Works in a script world of its own, so neither the page's scripts nor
// the application's script objects see the marks it leaves. TID_RENDERER.
#include <webkit2/webkit-web-extension.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cef_internal {

class FailedFrames {
 public:
  FailedFrames();
  ~FailedFrames();
  FailedFrames(const FailedFrames&) = delete;
  FailedFrames& operator=(const FailedFrames&) = delete;

  // Searches `frames` (a page's frames, its main frame among them) and the
  // documents of the same origin inside them for frame elements that asked
  // for `url` and still show their empty first document; each found gets a
  // number that names it from now on.
  std::vector<int> Find(const std::vector<WebKitFrame*>& frames, const std::string& url);
  // Loads `url` into the frame named `number`, in place; false when it was
  // never found or has gone. A number names its frame for one load only.
  // `frameOf` finds a frame of the page by its id (null when gone).
  bool Load(int number, const std::string& url, const std::function<WebKitFrame*(guint64)>& frameOf);

 private:
  static constexpr size_t kRemembered = 64;

  WebKitScriptWorld* world_;
  int next_ = 1;
  std::map<int, guint64> searchedIn_;  // number -> id of the frame whose search found it
};

}  // namespace cef_internal
