#pragma once
// The messages between cef_render_bench and its render-process application.
namespace cef_render_bench {

constexpr char kPing[] = "ping";  // page to browser side, []
constexpr char kPong[] = "pong";  // browser side to page, [] answers a ping

}  // namespace cef_render_bench
