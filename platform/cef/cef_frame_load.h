#pragma once
// The layer's own exchange about sub-frames whose document failed to load.
// WebKit reports load failures of the main frame only, and the browser side
// reaches no sub-frame; but it sees every resource of a page fail, and the
// web process sees the frames. So the browser side tells the page's web
// process which address failed; the web process looks for a frame element
// that asked for that address and still holds its empty first document,
// names each such frame with a number of its own and reports it back, and
// the browser side's client then sees the failure as OnLoadError of that
// sub-frame. A CefFrame::LoadURL of the sub-frame (its error page) goes
// back to the web process, which navigates the frame in place: the rest of
// the page stays. No client sees these messages.
#include <string_view>

// Browser side -> web process: a resource of the page failed. Argument 0
// its address, 1 the error code (cef_errorcode_t), 2 the error's text.
inline constexpr std::string_view kResourceFailedMessage = "cef-resource-failed";
// Web process -> browser side: a sub-frame's document failed. Argument 0
// the number naming the frame, then as kResourceFailedMessage.
inline constexpr std::string_view kFrameFailedMessage = "cef-frame-failed";
// Browser side -> web process: load an address into a failed sub-frame.
// Argument 0 the number the frame was named with, 1 the address.
inline constexpr std::string_view kFailedFrameLoadMessage = "cef-failed-frame-load";
