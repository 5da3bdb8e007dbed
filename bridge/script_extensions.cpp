/*
 * Holds the four script extensions as constant tables and builds each one's script text by
 * concatenation. Three function lists are derived at compile time from the protocol layout tables
 * and QniProtect's is written out. ScriptExtensions and FindScriptExtension both hand out entries
 * of the same static array, and BuildExtensionText turns one entry into its text.
 */
#include "bridge/script_extensions.h"

#include <array>
#include <cstddef>

#include "protocol/page_functions.h"

namespace {

// The functions of QniCFCA, QnApp and VuzIdez come from their vocabulary
// tables, in the tables' order: a function's text and its row cannot part.
template <std::size_t N>
consteval std::array<ScriptFunction, N> FunctionsOf(const std::array<process_messages::CallLayout, N>& layouts) {
  std::array<ScriptFunction, N> functions{};
  for (std::size_t i = 0; i < N; ++i) {
    // Row i of the layout table becomes function i, with its name, parameter list and indent
    // copied unchanged.
    functions[i] = {layouts[i].function, layouts[i].parameters, layouts[i].nativeIndent};
  }
  return functions;
}

constexpr auto kQniCFCA = FunctionsOf(process_messages::kCFCALayouts);
constexpr auto kQnApp = FunctionsOf(process_messages::kQnAppLayouts);
constexpr auto kVuzIdez = FunctionsOf(process_messages::kISignLayouts);

// QniProtect has no layout table, so its one function is written here and keeps the default
// eight-space indent.
constexpr std::array<ScriptFunction, 1> kQniProtect{{
    {"initinput", "id,options"},
}};

constexpr std::array<ScriptExtension, 4> kExtensions{{
    {"v8/QniCFCA", "QniCFCA", kQniCFCA},
    {"v8/QnApp", "QnApp", kQnApp},
    {"v8/VuzIdez", "VuzIdez", kVuzIdez},
    {"v8/QniProtect", "QniProtect", kQniProtect},
}};

// Blank runs written into the one-line text where indentation would stand.
constexpr std::string_view kFour = "    ";
constexpr std::string_view kEight = "        ";

}  // namespace

std::span<const ScriptExtension> ScriptExtensions() { return kExtensions; }

const ScriptExtension* FindScriptExtension(std::string_view objectName) {
  // A linear, case-sensitive scan; the first exact match is returned.
  for (const ScriptExtension& extension : kExtensions) {
    if (extension.objectName == objectName) return &extension;
  }
  return nullptr;
}

std::string BuildExtensionText(const ScriptExtension& extension) {
  const std::string_view object = extension.objectName;
  std::string text;
  // Example: object QniProtect with function initinput, parameters "id,options" and an eight-space
  // indent gives "var QniProtect;if (!QniProtect)    QniProtect = {};(function() {
  // QniProtect.initinput = function(id,options) {        native function initinput();
  // return initinput(id,options);    };})();".
  text.append("var ").append(object).append(";if (!").append(object).append(")");
  text.append(kFour).append(object).append(" = {};");
  for (const ScriptFunction& f : extension.functions) {
    text.append("(function() {").append(kFour);
    text.append(object).append(".").append(f.name).append(" = function(").append(f.parameters);
    text.append(") {").append(f.nativeIndent).append("native function ").append(f.name);
    text.append("();").append(kEight).append("return ").append(f.name).append("(");
    text.append(f.parameters).append(");").append(kFour).append("};})();");
  }
  return text;
}
