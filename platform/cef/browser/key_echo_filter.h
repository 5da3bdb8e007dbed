#pragma once
// WebKit gives a key that the page left unused back to GTK, so that the
// window's own shortcuts get it: the view then receives the same event a
// second time, after the keyboard handler has already had its say. This
// recognises those repeats. TID_UI.
#include <gdk/gdk.h>

#include <deque>

namespace cef_internal {

class KeyEchoFilter {
 public:
  // Records an event handed on to the page.
  void Passed(const GdkEventKey* event);
  // True (once) when `event` repeats one handed on earlier.
  bool IsEcho(const GdkEventKey* event);

 private:
  struct Signature {
    GdkEventType type;
    guint keyval;
    guint16 keycode;
    guint state;
    guint32 time;
    bool operator==(const Signature&) const = default;
  };
  static Signature Of(const GdkEventKey* event);

  // A key the page used is never repeated; its entry ages out.
  static constexpr std::size_t kRemembered = 16;
  std::deque<Signature> passed_;
};

}  // namespace cef_internal
