#pragma once
// Posting, sending and taking back the main window's messages by the payload
// each declares (protocol/js_messages.h), and the table that hands each
// message to its handler. A payload of another type than the message's, or a
// handler that takes the message's payload as another type, does not compile.
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

#include "protocol/js_messages.h"
#include "win32/message_loop.h"

// Posts `message` with its payload; the window owns it from delivery on, and
// it is freed here when the post fails. FALSE_ when the window is gone.
template <class Payload>
requires(!std::is_same_v<Payload, JsNumbers>) win32::BOOL
    PostJsMessage(win32::HWND window, const JsMessage<Payload>& message,
                  std::type_identity_t<std::unique_ptr<Payload>> payload, win32::WPARAM wParam = 0) {
  return win32::PostMessageW(window, message.id, wParam, std::move(payload));
}

// Posts or sends a message that carries only numbers.
inline win32::BOOL PostJsMessage(win32::HWND window, const JsMessage<JsNumbers>& message, win32::WPARAM wParam = 0,
                                 win32::LPARAM lParam = 0) {
  return win32::PostMessageW(window, message.id, wParam, lParam);
}
inline win32::LRESULT SendJsMessage(win32::HWND window, const JsMessage<JsNumbers>& message, win32::WPARAM wParam = 0,
                                    win32::LPARAM lParam = 0) {
  return win32::SendMessageW(window, message.id, wParam, lParam);
}

// A message as its handler gets it: wParam and the payload it owns (null
// when the sender posted none).
template <class Payload>
struct JsDelivery {
  win32::WPARAM wParam = 0;
  std::unique_ptr<Payload> payload;
};
template <>
struct JsDelivery<JsNumbers> {
  win32::WPARAM wParam = 0;
  win32::LPARAM lParam = 0;
};

// Takes back what was posted with `message`.
template <class Payload>
JsDelivery<Payload> TakeJsDelivery(const JsMessage<Payload>&, win32::WPARAM wParam, win32::LPARAM lParam) {
  if constexpr (std::is_same_v<Payload, JsNumbers>) {
    return {wParam, lParam};
  } else {
    return {wParam, win32::TakeLParam<Payload>(lParam)};
  }
}

// One row of a receiver's table: a message and what handles it.
template <class Receiver>
struct JsHandlerRow {
  win32::UINT id;
  void (*handle)(Receiver&, win32::WPARAM, win32::LPARAM);
};

// The row of `Message`; `handler` is a lambda without captures called as
// handler(receiver, JsDelivery<the message's payload>).
template <class Receiver, const auto& Message, class Handler>
constexpr JsHandlerRow<Receiver> OnJs(Handler) {
  using Payload = typename std::remove_cvref_t<decltype(Message)>::Payload;
  static_assert(std::is_invocable_v<Handler, Receiver&, JsDelivery<Payload>>,
                "the handler does not take the payload its message declares");
  static_assert(std::is_empty_v<Handler> && std::is_default_constructible_v<Handler>,
                "a handler row holds no state: capture nothing");
  return {Message.id, [](Receiver& receiver, win32::WPARAM wParam, win32::LPARAM lParam) {
            Handler{}(receiver, TakeJsDelivery(Message, wParam, lParam));
          }};
}

// True when no two rows name the same message.
template <class Receiver>
consteval bool JsRowsAreUnique(std::span<const JsHandlerRow<Receiver>> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].id == rows[j].id) return false;
    }
  }
  return true;
}

// Hands the message to its row's handler; false when the table has none.
template <class Receiver>
bool DispatchJsMessage(std::span<const JsHandlerRow<Receiver>> rows, Receiver& receiver, win32::UINT id,
                       win32::WPARAM wParam, win32::LPARAM lParam) {
  for (const JsHandlerRow<Receiver>& row : rows) {
    if (row.id == id) {
      row.handle(receiver, wParam, lParam);
      return true;
    }
  }
  return false;
}
