#pragma once
// How the web processes, where the script objects live, find the program
// they work for. They are WebKit's own processes, started from WebKit's
// helper program and kept in a sandbox that sees little of the file system,
// so the browser side tells them, before the first one starts:
// - the executable's path, in the environment variable kHostExecutableVariable
//   (they inherit the browser process's environment): its folder holds the
//   shipped Set.ini, and the file its version;
// - which files they may reach: the executable's folder and the registry
//   store read-only, the per-user data folder read-write (the take-once
//   URL-protocol text is cleared there).
// HOME, the XDG folders and RIDOR_REGISTRY reach them the same way, so the
// core services compute the same paths on both sides.

inline constexpr char kHostExecutableVariable[] = "RIDOR_CLIENT_EXECUTABLE";

// Browser side, once, before cef_initialize (while start-up is the only
// thread that touches the environment).
void PrepareRenderProcesses();

// Web process, once, when the render-process application is built: the
// executable named by the browser side becomes this process's "module", so
// GetModuleDir and g_programConfig name the client's folder and Set.ini.
// False when the variable is missing (a browser side of another program).
bool AdoptHostExecutable();
