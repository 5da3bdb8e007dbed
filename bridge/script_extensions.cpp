#include "bridge/script_extensions.h"

#include <array>

namespace {

constexpr std::array<ScriptFunction, 4> kQniCFCA{{
    {"getCSPInfo"},
    {"getAllCertInfo"},
    {"createP10ReqData", "certtype,digest,subtype,keylength,cspname,subjectdn,signflags"},
    {"importSignCert", "subtype,signcertdata,encryptprivatekey,encryptpublickey,signflags"},
}};

constexpr std::array<ScriptFunction, 54> kQnApp{{
    {"Exit"},
    {"Minimize"},
    {"Fresh"},
    {"Update"},
    {"Continue"},
    {"MaxOrRestore"},
    {"RepairTool"},
    {"About"},
    {"GetVersion"},
    {"AntiPrintScreen", "bAnti,callback"},
    {"CallKeyBoardShortcutsKey", "strKey"},
    {"GetUkeyConnectCSPname", "callback"},
    {"GetURLProtocolInfo"},
    {"GetUkeyConnectCN", "callback"},
    {"GetLocalAdapterInfo", "callback"},
    {"ZoomBrowser", "zoommultiple,callback"},
    {"GetUkeyStatus", "callback"},
    {"GetPCImgStatus", "callback"},
    {"GetOSVersion"},
    {"OpenUkeyMgr", "uktype"},
    {"OpenIEUrl", "url"},
    {"OpenSystemBrowser", "url"},
    {"SetWebVersion", "version"},
    {"Print"},
    {"ClearCacheBeforeExit"},
    {"ReloadIgnoreCache"},
    {"ClearAndExit"},
    {"PreOpenWindow", "bPop"},
    {"PrintPwd", "info"},
    {"PrintFile", "info"},
    {"PrintFileWithPost", "info"},
    {"PrintNoView", "url"},
    {"_PrintNoView"},
    {"PrintPreView", "url"},
    {"_PrintPreView"},
    {"HMAC", "input"},
    {"GetClientSN"},
    {"DisableIME"},
    {"EnableIME"},
    {"Tryagain"},
    {"TopMost", "options"},
    {"initutil", "id,options"},
    {"ClearPINCodeCache", "cspname"},
    {"GetUKeySN"},
    // The front end's copy of this forwarder was indented with tabs.
    {"PrintTemplate", "options,callbackFunc", "\t\t "},
    {"PreViewFile", "bPre"},
    {"ShowMainPage"},
    {"ChangeLanguage", "iLangType"},
    {"OpenNewWindow", "url,callback"},
    {"OpenNewWindowTab", "url,callback"},
    {"SetNopCallback", "timeout,callback"},
    {"TestDmp"},
    {"ExecuteFunctionApp"},
    {"GetLocalDriverVersion", "info,callback"},
}};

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
