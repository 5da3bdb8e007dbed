#pragma once
// The script texts that give every page its four bridge objects. Each text
// declares its object and, per function, a forwarder that calls a native
// function of the same name with exactly the parameters of its list; the
// render layer binds the native names to the object's handler. The texts are
// fixed data the bank's front end was written against, so they are rebuilt
// byte for byte, quirks included: QniCFCA's, QnApp's and VuzIdez's from the
// name and parameter columns of their tables (protocol/page_functions.h).
#include <span>
#include <string>
#include <string_view>

struct ScriptFunction {
  std::string_view name;
  // The parameter list as written in the text: the names joined by ",".
  std::string_view parameters = {};
  // What stands before "native function" inside the forwarder.
  std::string_view nativeIndent = "        ";
};

struct ScriptExtension {
  std::string_view extensionName;  // the name it is registered under
  std::string_view objectName;
  std::span<const ScriptFunction> functions;
};

// The four extensions in the order they are registered: QniCFCA, QnApp,
// VuzIdez, QniProtect.
std::span<const ScriptExtension> ScriptExtensions();

// The one extension that declares `objectName`; nullptr for none.
const ScriptExtension* FindScriptExtension(std::string_view objectName);

// The extension's script text: a single line of ASCII.
std::string BuildExtensionText(const ScriptExtension& extension);
