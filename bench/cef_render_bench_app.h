#pragma once
// The messages between cef_render_bench and its render-process application.
namespace cef_render_bench {

constexpr char kPing[] = "ping";  // page to browser side, []
constexpr char kPong[] = "pong";  // browser side to page, [] answers a ping
// The anchor's road: a user message from the page handing the bench one end
// of a socket pair of its own, which the bench echoes byte for byte from its
// main loop.
constexpr char kRawEcho[] = "bench-raw-echo";

}  // namespace cef_render_bench
