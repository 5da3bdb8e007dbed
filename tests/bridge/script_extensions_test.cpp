/*
 * Checks the script texts that declare the page objects QniCFCA, QnApp, VuzIdez and QniProtect,
 * first through FindScriptExtension and BuildExtensionText, then by running them under node. The
 * registration test fixes their order and the byte length of each front-end part. The exact-text
 * and irregular-forwarder tests pin literal bytes, and the structural test parses each text back
 * into forwarders. LaterFunctions reads the names that the call-layout tables hold after the front
 * end's functions, so the expected counts and name lists follow those tables. Forwarders and Split
 * serve both the structural test and the node test.
 */
#include "bridge/script_extensions.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "protocol/page_functions.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// Gives an empty string for an object name with no registered extension, so a test that compares
// or searches that text fails instead of dereferencing null.
std::string TextOf(std::string_view object) {
  const ScriptExtension* extension = FindScriptExtension(object);
  return extension != nullptr ? BuildExtensionText(*extension) : std::string();
}

// QnApp's first functions are the ones the bank's front end was written
// against, their text byte for byte; functions added to the vocabulary table
// later follow them.
using process_messages::kFrontEndQnAppFunctions;

using process_messages::kFrontEndISignFunctions;

// The names of the functions of a table added after the front end's.
template <std::size_t N>
std::vector<std::string> LaterFunctions(const std::array<process_messages::CallLayout, N>& layouts,
                                        std::size_t frontEnds) {
  std::vector<std::string> names;
  // Starts at index frontEnds: with a table of 60 layouts and 54 front-end functions, names come
  // from indices 54 to 59, six names; a frontEnds of N or more gives an empty list.
  for (std::size_t i = frontEnds; i < N; ++i) names.emplace_back(layouts[i].function);
  return names;
}
std::vector<std::string> LaterQnAppFunctions() {
  return LaterFunctions(process_messages::kQnAppLayouts, kFrontEndQnAppFunctions);
}
std::vector<std::string> LaterVuzIdezFunctions() {
  // VuzIdez's later functions come from the ISign layout table and its own front-end count.
  return LaterFunctions(process_messages::kISignLayouts, kFrontEndISignFunctions);
}

TEST(ScriptExtensionsTest, RegisteredInOrderWithTheirLengths) {
  struct Expected {
    std::string_view extensionName;
    std::string_view objectName;
    std::size_t functions;
    std::size_t bytes;
  };
  // QnApp and VuzIdez are cut to their front-end functions before counting and measuring, so 54
  // and 7 must equal those front-end counts, and the byte lengths hold however many functions are
  // appended later.
  const Expected expected[] = {
      {"v8/QniCFCA", "QniCFCA", 4, 840},
      {"v8/QnApp", "QnApp", 54, 7537},
      {"v8/VuzIdez", "VuzIdez", 7, 1348},
      {"v8/QniProtect", "QniProtect", 1, 197},
  };
  const auto extensions = ScriptExtensions();
  ASSERT_EQ(extensions.size(), std::size(expected));
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    EXPECT_EQ(extensions[i].extensionName, expected[i].extensionName);
    EXPECT_EQ(extensions[i].objectName, expected[i].objectName);
    // A copy whose function list is cut to the front-end prefix below; extensions[i] stays whole
    // for the prefix check at the end.
    ScriptExtension frontEnds = extensions[i];
    if (frontEnds.objectName == "QnApp") {
      // Asserted first so that first() below never asks for more functions than the list holds.
      ASSERT_GE(frontEnds.functions.size(), kFrontEndQnAppFunctions);
      // The full list must be exactly the front-end functions plus every later layout, so a layout
      // added to the table but not to the extension, or the reverse, fails here.
      EXPECT_EQ(frontEnds.functions.size(), kFrontEndQnAppFunctions + LaterQnAppFunctions().size());
      frontEnds.functions = frontEnds.functions.first(kFrontEndQnAppFunctions);
    }
    if (frontEnds.objectName == "VuzIdez") {
      ASSERT_GE(frontEnds.functions.size(), kFrontEndISignFunctions);
      EXPECT_EQ(frontEnds.functions.size(), kFrontEndISignFunctions + LaterVuzIdezFunctions().size());
      frontEnds.functions = frontEnds.functions.first(kFrontEndISignFunctions);
    }
    EXPECT_EQ(frontEnds.functions.size(), expected[i].functions);
    // With the count fixed, the length pins the front-end text: any added or dropped byte in any
    // forwarder changes it.
    EXPECT_EQ(BuildExtensionText(frontEnds).size(), expected[i].bytes) << extensions[i].objectName;
    // The whole text starts with the front end's, byte for byte.
    EXPECT_TRUE(BuildExtensionText(extensions[i]).starts_with(BuildExtensionText(frontEnds)))
        << extensions[i].objectName;
  }
}

TEST(ScriptExtensionsTest, QniProtectTextExactly) {
  EXPECT_EQ(TextOf("QniProtect"),
            "var QniProtect;if (!QniProtect)    QniProtect = {};"
            "(function() {    QniProtect.initinput = function(id,options) {"
            "        native function initinput();        return initinput(id,options);"
            "    };})();");
}

TEST(ScriptExtensionsTest, QniCFCATextExactly) {
  EXPECT_EQ(TextOf("QniCFCA"),
            "var QniCFCA;if (!QniCFCA)    QniCFCA = {};"
            "(function() {    QniCFCA.getCSPInfo = function() {        native function getCSPInfo();"
            "        return getCSPInfo();    };})();"
            "(function() {    QniCFCA.getAllCertInfo = function() {"
            "        native function getAllCertInfo();        return getAllCertInfo();    };})();"
            "(function() {    QniCFCA.createP10ReqData = function(certtype,digest,subtype,keylength,"
            "cspname,subjectdn,signflags) {        native function createP10ReqData();"
            "        return createP10ReqData(certtype,digest,subtype,keylength,cspname,subjectdn,"
            "signflags);    };})();"
            "(function() {    QniCFCA.importSignCert = function(subtype,signcertdata,"
            "encryptprivatekey,encryptpublickey,signflags) {        native function importSignCert();"
            "        return importSignCert(subtype,signcertdata,encryptprivatekey,encryptpublickey,"
            "signflags);    };})();");
}

TEST(ScriptExtensionsTest, TheTwoIrregularForwarders) {
  // Each search must find that exact byte run somewhere in the object's text. PrintTemplate's
  // forwarder has a tab and a space before native instead of eight spaces, and importCertData's
  // parameter list has a space after each comma.
  EXPECT_NE(TextOf("QnApp").find("(function() {    QnApp.Exit = function() {        native "
                                 "function Exit();        return Exit();    };})();"),
            std::string::npos);
  EXPECT_NE(TextOf("QnApp").find("QnApp.PrintTemplate = function(options,callbackFunc) {\t\t "
                                 "native function PrintTemplate();        return "
                                 "PrintTemplate(options,callbackFunc);    };"),
            std::string::npos);
  EXPECT_NE(TextOf("VuzIdez").find("VuzIdez.importCertData = function(signcert, "
                                   "encryptcert,signObjKey,callback) {        native function "
                                   "importCertData();        return importCertData(signcert, "
                                   "encryptcert,signObjKey,callback);"),
            std::string::npos);
}

// One parsed forwarder: the property name it assigns on the object and its parameter list as
// written between the parentheses, not split.
struct Forwarder {
  std::string name;
  std::string parameters;
};

// Splits a text into its forwarders by the shape every forwarder has.
std::vector<Forwarder> Forwarders(const std::string& text, std::string_view object, std::size_t& consumed) {
  // Every text must open with this declaration; when it does not, the result is empty and consumed
  // is left as the caller set it.
  const std::string head =
      "var " + std::string(object) + ";if (!" + std::string(object) + ")    " + std::string(object) + " = {};";
  std::vector<Forwarder> found;
  if (!text.starts_with(head)) return found;
  // Groups: 1 the property name, 2 its parameters, 3 the declared native name, 4 the called name,
  // 5 the passed arguments. The indent before native is either eight spaces or a tab and a space,
  // the two forms the texts use.
  const std::regex forwarder(
      R"(\(function\(\) \{    )" + std::string(object) +
      R"(\.(\w+) = function\(([^)]*)\) \{(?:        |\t\t )native function (\w+)\(\);        return (\w+)\(([^)]*)\);    \};\}\)\(\);)");
  consumed = head.size();
  std::smatch m;
  auto from = text.cbegin() + static_cast<long>(consumed);
  // match_continuous anchors each match at from, so any byte between two forwarders ends the loop
  // and leaves consumed short of the text's end, which the caller reports.
  while (std::regex_search(from, text.cend(), m, forwarder, std::regex_constants::match_continuous)) {
    // Property, native declaration and called function must share one name, and the call must pass
    // the parameters in the order they are declared.
    EXPECT_EQ(m[1], m[3]);
    EXPECT_EQ(m[1], m[4]);
    EXPECT_EQ(m[2], m[5]);
    found.push_back({m[1], m[2]});
    // Grows by each whole match, so after the loop it marks where the parse stopped.
    consumed += static_cast<std::size_t>(m.length(0));
    from = m[0].second;
  }
  return found;
}

// Cuts a comma-separated list and trims leading spaces from each name; an empty list gives no
// names. For "signcert, encryptcert" the comma is at 8, giving "signcert", then start 9 gives "
// encryptcert", trimmed to "encryptcert", and start 22 ends the loop.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (!list.empty() && start <= list.size()) {
    // find returns npos after the last comma, and min turns that into the list's end so the last
    // name runs to the end.
    const std::size_t end = std::min(list.find(',', start), list.size());
    std::string name = list.substr(start, end - start);
    name.erase(0, name.find_first_not_of(' '));
    names.push_back(name);
    start = end + 1;
  }
  return names;
}

TEST(ScriptExtensionsTest, EveryTextIsAHeadAndOneForwarderPerFunctionInOrder) {
  // The front-end QnApp functions in table order; names from the later layouts are appended after
  // them, matching the registered order.
  std::vector<std::string> qnApp = {"Exit",
                                    "Minimize",
                                    "Fresh",
                                    "Update",
                                    "Continue",
                                    "MaxOrRestore",
                                    "RepairTool",
                                    "About",
                                    "GetVersion",
                                    "AntiPrintScreen",
                                    "CallKeyBoardShortcutsKey",
                                    "GetUkeyConnectCSPname",
                                    "GetURLProtocolInfo",
                                    "GetUkeyConnectCN",
                                    "GetLocalAdapterInfo",
                                    "ZoomBrowser",
                                    "GetUkeyStatus",
                                    "GetPCImgStatus",
                                    "GetOSVersion",
                                    "OpenUkeyMgr",
                                    "OpenIEUrl",
                                    "OpenSystemBrowser",
                                    "SetWebVersion",
                                    "Print",
                                    "ClearCacheBeforeExit",
                                    "ReloadIgnoreCache",
                                    "ClearAndExit",
                                    "PreOpenWindow",
                                    "PrintPwd",
                                    "PrintFile",
                                    "PrintFileWithPost",
                                    "PrintNoView",
                                    "_PrintNoView",
                                    "PrintPreView",
                                    "_PrintPreView",
                                    "HMAC",
                                    "GetClientSN",
                                    "DisableIME",
                                    "EnableIME",
                                    "Tryagain",
                                    "TopMost",
                                    "initutil",
                                    "ClearPINCodeCache",
                                    "GetUKeySN",
                                    "PrintTemplate",
                                    "PreViewFile",
                                    "ShowMainPage",
                                    "ChangeLanguage",
                                    "OpenNewWindow",
                                    "OpenNewWindowTab",
                                    "SetNopCallback",
                                    "TestDmp",
                                    "ExecuteFunctionApp",
                                    "GetLocalDriverVersion"};
  for (std::string& later : LaterQnAppFunctions()) qnApp.push_back(std::move(later));
  std::vector<std::string> vuzIdez = {"getCertList", "selectCert",        "getSignCertInfo", "getSignCert",
                                      "sign",        "createX509ReqData", "importCertData"};
  for (std::string& later : LaterVuzIdezFunctions()) vuzIdez.push_back(std::move(later));
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> objects = {
      {"QniCFCA", {"getCSPInfo", "getAllCertInfo", "createP10ReqData", "importSignCert"}},
      {"QnApp", qnApp},
      {"VuzIdez", vuzIdez},
      {"QniProtect", {"initinput"}},
  };
  for (const auto& [object, names] : objects) {
    const std::string text = TextOf(object);
    // Only a tab or printable ASCII is allowed, so a newline, another control byte or any
    // non-ASCII byte in a text fails.
    for (const char c : text) {
      EXPECT_TRUE(c == '\t' || (c >= 0x20 && c < 0x7F)) << object << " has a byte " << int(c);
    }
    std::size_t consumed = 0;
    const std::vector<Forwarder> forwarders = Forwarders(text, object, consumed);
    // A text that fails the head check leaves consumed at 0, which fails here unless the text is
    // empty.
    EXPECT_EQ(consumed, text.size()) << object << ": text after the last forwarder";
    std::vector<std::string> found;
    for (const Forwarder& f : forwarders) {
      found.push_back(f.name);
      const std::vector<std::string> params = Split(f.parameters);
      // A repeated parameter name makes the set smaller than the list.
      EXPECT_EQ(std::set<std::string>(params.begin(), params.end()).size(), params.size())
          << f.name << " repeats a parameter";
    }
    EXPECT_EQ(found, names) << object;
    // Every native function is declared exactly once.
    for (const std::string& name : names) {
      std::size_t count = 0;
      const std::string declaration = "native function " + name + "();";
      // Searching again from at + 1 finds every occurrence; the trailing "();" keeps Print from
      // also matching PrintPwd's declaration.
      for (std::size_t at = text.find(declaration); at != std::string::npos; at = text.find(declaration, at + 1)) {
        ++count;
      }
      EXPECT_EQ(count, 1u) << object << "." << name;
    }
  }
}

// Runs `node file` without a shell; its standard output, or nothing when
// node is missing or fails.
std::optional<std::string> RunNode(const std::string& file) {
  // Only /usr/bin/node is tried; there is no PATH lookup.
  if (access("/usr/bin/node", X_OK) != 0) return std::nullopt;
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, and the child's copy of the read end
  // is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = "/usr/bin/node";
  std::string script = file;
  // argv needs writable char pointers, so the program and script are copied into local strings
  // first.
  char* argv[] = {program.data(), script.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, otherwise read below never sees end of file while a writer
  // stays open.
  close(out[1]);
  std::string output;
  char buffer[4096];
  // All output is read before waitpid, so a child that fills the pipe is not left blocked while
  // the parent waits for it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(out[0]);
  int status = 0;
  // rc is tested first, so waitpid is not called when the spawn failed. A nonzero exit or a signal
  // also discards whatever output was read.
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return output;
}

// Outside the render layer the texts run in node, with each native function
// replaced by a recorder of the arguments it receives: the forwarders must
// parse, and pass exactly their declared parameters whatever the page gives.
TEST(ScriptExtensionsTest, ForwardersPassExactlyTheirParameters) {
  // Skipped rather than failed where node is absent; RunNode checks the same path.
  if (access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "node is not installed";
  const std::regex native(R"(native function (\w+)\(\);)");
  std::string script = "var calls = [];\n";
  for (const ScriptExtension& extension : ScriptExtensions()) {
    // Each native declaration becomes a plain function of the same name that records its name,
    // argument count and arguments joined by '|', then returns its own name, so the forwarder's
    // return value shows which native it reached.
    script += std::regex_replace(BuildExtensionText(extension), native,
                                 "function $1(...a) { calls.push(['$1', a.length, a.map(String).join('|')]); "
                                 "return '$1'; }");
    script += "\n";
  }
  // Every function gets eleven arguments, more than any forwarder declares, so calls[0][1] is the
  // count the forwarder passed on. calls is reset per function so that calls.length counts only
  // that call.
  script +=
      "var results = {};\n"
      "for (const object of [QniCFCA, QnApp, VuzIdez, QniProtect]) {\n"
      "  for (const name of Object.keys(object)) {\n"
      "    calls = [];\n"
      "    const answer = object[name](1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);\n"
      "    results[name] = [answer, calls.length, calls[0][0], calls[0][1]];\n"
      "  }\n"
      "}\n"
      "calls = []; QnApp.ZoomBrowser(1.25);\n"
      "results.zoomOne = calls[0][2];\n"
      "console.log(JSON.stringify(results));\n";
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.File("texts.js"), script);
  const std::optional<std::string> output = RunNode(dir.File("texts.js"));
  ASSERT_TRUE(output.has_value()) << "node could not run the texts";

  for (const ScriptExtension& extension : ScriptExtensions()) {
    for (const ScriptFunction& f : extension.functions) {
      const std::size_t params = Split(std::string(f.parameters)).size();
      // For a function f declaring (a,b), the entry reads "f":["f",1,"f",2]: its native's name
      // returned, one call made, to that name, with as many arguments as Split counts.
      const std::string expected = "\"" + std::string(f.name) + "\":[\"" + std::string(f.name) + "\",1,\"" +
                                   std::string(f.name) + "\"," + std::to_string(params) + "]";
      EXPECT_NE(output->find(expected), std::string::npos) << expected;
    }
  }
  // The output is printed on failure so the whole results object can be read.
  EXPECT_NE(output->find("\"zoomOne\":\"1.25|undefined\""), std::string::npos) << *output;
}

}  // namespace
