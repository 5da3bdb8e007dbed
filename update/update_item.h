#pragma once
// One offer of the update service, and how a check was asked for.
#include <string>

// Who asked for a check: after the main page was shown, the start-up report
// (no boxes), or the user.
enum UpdateMode { UPDATE_MODE_AUTO = 0, UPDATE_MODE_SILENT = 1, UPDATE_MODE_MANUAL = 2 };

// What an item of the service's list is.
enum class UpdateKind { Setup = 0, Package = 1, Patch = 2 };

struct UpdateItem {
  std::wstring url;
  std::wstring version;
  UpdateKind kind = UpdateKind::Setup;
  std::wstring profile;     // the description shown to the user
  bool force = false;       // the service marked it forced
  std::wstring sha1digest;  // SHA-1 hex, or "md5:" and an MD5
  std::wstring fileName;    // the text of url after its last "/"
};
