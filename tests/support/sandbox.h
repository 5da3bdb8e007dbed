#pragma once
// The per-process test sandbox.
#include <string>

namespace testing_support {

// Makes a fresh folder under $TMPDIR (or /tmp) and points HOME, XDG_*_HOME,
// XDG_RUNTIME_DIR, TMPDIR and RIDOR_REGISTRY into it, and clears the proxy
// variables. Called first in main().
void EnterSandbox();
// The sandbox folder, with no trailing "/".
const std::string& SandboxRoot();
// Removes the sandbox (unless RIDOR_KEEP_TEST_DIRS is set).
void LeaveSandbox();

}  // namespace testing_support
