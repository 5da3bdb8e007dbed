#pragma once
// The ends of a run that come from outside the client: the session or the
// service manager asking it to end (SIGTERM, SIGHUP; SIGINT unless the start
// found it ignored, as in a program a shell started in the background) and
// the X server going away. Each takes the main window's own close, so that
// what that close does (the preview documents deleted, the instance record
// removed, the held log lines written, the browser's processes ended)
// happens as when the user closes the window.
#include <functional>

// Installs the signal watches; from then on those signals no longer end the
// process where it stands. Main thread, once, before the message loop.
void WatchSessionEndSignals();

// The close an end runs, once, on the main thread from its loop; an end that
// came before it was given runs it at once. Also watches the X server, so
// GTK must have started. Null after the loop: the run is ending already.
void SetSessionEndClose(std::function<void()> close);
