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

// EnterSandbox for the scope's life, LeaveSandbox on every way out of it (a
// program's main that may return early).
class SandboxScope {
 public:
  SandboxScope() { EnterSandbox(); }
  ~SandboxScope() { LeaveSandbox(); }
  SandboxScope(const SandboxScope&) = delete;
  SandboxScope& operator=(const SandboxScope&) = delete;
};

}  // namespace testing_support
