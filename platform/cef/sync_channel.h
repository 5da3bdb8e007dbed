#pragma once
// A synchronous road from a page to the browser side, beside the process
// messages (which are asynchronous): a stream socket pair per page, made by
// the web process, whose one end travels to the browser side once as a user
// message with a file-descriptor list. A call writes one framed message and
// blocks its thread until the framed answer comes back; the browser side
// serves each channel on a thread of its own, never on TID_UI.
//
// A frame: the payload's length (4 bytes, this machine's order), then the
// message serialised as a GVariant of type kSyncFrameType (its name and its
// arguments as the process-message codec writes them).
#include <glib.h>

#include <cstddef>
#include <string>

#include "cef/cef_process_message.h"

namespace cef_internal {

// The user message that hands the browser side a channel's end.
inline constexpr char kSyncChannelMessage[] = "cef-sync-channel";
inline constexpr char kSyncFrameType[] = "(sav)";
// Larger frames are refused: nothing a page sends that way needs more.
inline constexpr std::size_t kMaxSyncFrameBytes = 8u << 20;
// The answer's name when the browser side has none for the call.
inline constexpr char kSyncNoAnswer[] = "cef-sync-no-answer";

// The frame of a message named `name` with `arguments` (of type "av", as
// EncodeArguments makes them; a floating one is taken); empty when the
// message is too large.
std::string EncodeFrame(const std::string& name, GVariant* arguments);
// The message of a frame's payload (the bytes after its length); null when
// they are no message.
CefRefPtr<CefProcessMessage> DecodeFramePayload(const char* data, std::size_t size);

// Writes the whole frame; false when the peer went or the message is too large.
bool WriteSyncFrame(int fd, const CefProcessMessage& message);
// The next frame's message; null when the peer went, the frame is too large
// or it is no message. Blocks until a whole frame arrived.
CefRefPtr<CefProcessMessage> ReadSyncFrame(int fd);

}  // namespace cef_internal
