#include "bridge/script_extensions.h"

#include <array>
#include <cstddef>

#include "protocol/page_functions.h"

namespace {

constexpr std::array<ScriptFunction, 4> kQniCFCA{{
    {"getCSPInfo"},
    {"getAllCertInfo"},
    {"createP10ReqData", "certtype,digest,subtype,keylength,cspname,subjectdn,signflags"},
    {"importSignCert", "subtype,signcertdata,encryptprivatekey,encryptpublickey,signflags"},
}};

// QnApp's functions come from the vocabulary table, in its order.
constexpr auto kQnApp = [] {
  std::array<ScriptFunction, process_messages::kQnAppLayouts.size()> functions{};
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const process_messages::CallLayout& row = process_messages::kQnAppLayouts[i];
    functions[i] = {row.function, row.parameters, row.nativeIndent};
  }
  return functions;
}();

constexpr std::array<ScriptFunction, 7> kVuzIdez{{
    {"getCertList", "type,filter,callback"},
    {"selectCert", "condition,callback"},
    {"getSignCertInfo", "callback"},
    {"getSignCert", "callback"},
    {"sign", "hash,type,format,data,callback"},
    {"createX509ReqData", "type,subtype,keylength,keyspec,subjectcn,cspinfo,bSignObjKey,callback"},
    // The one list written with a blank.
    {"importCertData", "signcert, encryptcert,signObjKey,callback"},
}};

constexpr std::array<ScriptFunction, 1> kQniProtect{{
    {"initinput", "id,options"},
}};

constexpr std::array<ScriptExtension, 4> kExtensions{{
    {"v8/QniCFCA", "QniCFCA", kQniCFCA},
    {"v8/QnApp", "QnApp", kQnApp},
    {"v8/VuzIdez", "VuzIdez", kVuzIdez},
    {"v8/QniProtect", "QniProtect", kQniProtect},
}};

constexpr std::string_view kFour = "    ";
constexpr std::string_view kEight = "        ";

}  // namespace

std::span<const ScriptExtension> ScriptExtensions() { return kExtensions; }

const ScriptExtension* FindScriptExtension(std::string_view objectName) {
  for (const ScriptExtension& extension : kExtensions) {
    if (extension.objectName == objectName) return &extension;
  }
  return nullptr;
}

std::string BuildExtensionText(const ScriptExtension& extension) {
  const std::string_view object = extension.objectName;
  std::string text;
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
