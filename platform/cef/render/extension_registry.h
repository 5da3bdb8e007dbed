#pragma once
// The registered script extensions of the web process, rewritten once for
// JavaScriptCore, and their installation into a new context.
#include <memory>
#include <string>
#include <vector>

#include "cef/render/cef_v8_handler.h"

namespace cef_internal {

class ContextState;

// The extension's code with each `native function f(...);` declaration
// replaced by a function of the same name that calls the native `f` held in
// a block-scoped table. The code runs in a block, so its `var`s and
// functions still become globals while the table stays out of reach.
struct RewrittenExtension {
  std::string code;
  std::vector<std::string> natives;
};
RewrittenExtension RewriteExtension(const std::string& code);

class ExtensionRegistry {
 public:
  static bool Register(const std::string& name, const std::string& code, CefRefPtr<CefV8Handler> handler);
  // Runs every extension, in registration order, in the context; one that
  // throws is reported on stderr and the next one runs.
  static void InstallInto(const std::shared_ptr<ContextState>& context);
};

}  // namespace cef_internal
