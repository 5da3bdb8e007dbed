#pragma once
// What tests (and a reviewer's screenshot) need from a skinned window without
// a person in front of it: running the UI thread's pending work, waiting for a
// condition, and drawing a window into a PNG file. Clicks, choices and typing
// are injected through the controls themselves (Activate, ChooseItem,
// TypeText, ClickAt), which take the same path as a user's input.
#include <chrono>
#include <functional>
#include <string>

#include "win32/window_handles.h"

namespace dui {

// Runs everything the UI thread has pending (GTK events, window messages).
void PumpEvents();
// Pumps until `done` answers true or `timeout` has passed; answers `done()`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Draws the client area of a shown window into a PNG file.
bool RenderWindowToPng(win32::HWND hwnd, const std::string& path);

}  // namespace dui
