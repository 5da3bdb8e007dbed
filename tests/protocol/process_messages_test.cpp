#include "protocol/process_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bridge/script_extensions.h"
#include "protocol/page_functions.h"

namespace {

using namespace process_messages;

struct RouteCase {
  std::string_view name;
  std::string_view action;
  DownwardRoute expected;
};

TEST(ProcessMessagesTest, DownwardMessagesReachOnlyTheirOwnExecutor) {
  const RouteCase cases[] = {
      {"msg_from_browser", "ExecuteNopCallback", DownwardRoute::kNopCallback},
      {"msg_from_browser_isign", "ExecuteISignCallback", DownwardRoute::kISignCallback},
      {"msg_from_browser_qnapp", "ExecuteQnAppCallback", DownwardRoute::kQnAppCallback},
      // Another message's action word, or none, is ignored.
      {"msg_from_browser", "ExecuteQnAppCallback", DownwardRoute::kNone},
      {"msg_from_browser_qnapp", "ExecuteISignCallback", DownwardRoute::kNone},
      {"msg_from_browser_isign", "", DownwardRoute::kNone},
      // Names and words are whole and case-sensitive.
      {"MSG_FROM_BROWSER", "ExecuteNopCallback", DownwardRoute::kNone},
      {"msg_from_browser_qnapp", "executeqnappcallback", DownwardRoute::kNone},
      {"msg_from_browser_qnapp ", "ExecuteQnAppCallback", DownwardRoute::kNone},
      // Upward names and unknown names go nowhere on the render side.
      {"msg_from_render", "ExecuteQnAppCallback", DownwardRoute::kNone},
      {"", "", DownwardRoute::kNone},
  };
  for (const RouteCase& c : cases) {
    EXPECT_EQ(RouteDownwardMessage(c.name, c.action), c.expected) << c.name << " / " << c.action;
  }
}

TEST(ProcessMessagesTest, EveryDownwardMessageHasItsOwnActionWord) {
  std::set<std::string_view> names;
  std::set<std::string_view> words;
  for (const MessageKind& kind : kMessages) {
    EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
    const bool down = kind.direction == Direction::kBrowserToRenderer;
    EXPECT_EQ(kind.actionWord.empty(), !down) << kind.name;
    if (down) {
      EXPECT_TRUE(words.insert(kind.actionWord).second) << kind.name;
      EXPECT_NE(RouteDownwardMessage(kind.name, kind.actionWord), DownwardRoute::kNone);
    }
  }
}

// Every argument name is unique within its layout (the index lookup depends
// on it), and every value taken from the page names a parameter that the
// object's script text really passes to the native function.
void ExpectLayoutsMatchTheScriptObject(std::span<const CallLayout> layouts, std::string_view object) {
  const ScriptExtension* extension = FindScriptExtension(object);
  ASSERT_NE(extension, nullptr);
  std::set<std::string_view> functions;
  for (const CallLayout& layout : layouts) {
    EXPECT_TRUE(functions.insert(layout.function).second) << layout.function;
    const auto declared = std::find_if(extension->functions.begin(), extension->functions.end(),
                                       [&](const ScriptFunction& f) { return f.name == layout.function; });
    ASSERT_NE(declared, extension->functions.end()) << layout.function;
    std::set<std::string_view> argNames;
    for (const MessageArg& arg : layout.args) {
      EXPECT_TRUE(argNames.insert(arg.name).second) << layout.function << " " << arg.name;
      if (arg.source == ArgSource::kArgument || arg.source == ArgSource::kMember) {
        EXPECT_NE(declared->parameters.find(arg.parameter), std::string_view::npos)
            << layout.function << " " << arg.name;
      }
    }
  }
}

TEST(ProcessMessagesTest, QnAppLayoutsMatchTheQnAppObject) {
  ExpectLayoutsMatchTheScriptObject(kQnAppLayouts, "QnApp");
}

TEST(ProcessMessagesTest, ISignLayoutsMatchTheVuzIdezObject) {
  ExpectLayoutsMatchTheScriptObject(kISignLayouts, "VuzIdez");
}

// Every QniCFCA function is sent, in the order of the object's script text.
TEST(ProcessMessagesTest, CFCALayoutsMatchTheQniCFCAObject) {
  ExpectLayoutsMatchTheScriptObject(kCFCALayouts, "QniCFCA");
  const std::span<const ScriptFunction> functions = FindScriptExtension("QniCFCA")->functions;
  ASSERT_EQ(functions.size(), kCFCALayouts.size());
  for (std::size_t i = 0; i < functions.size(); ++i) {
    EXPECT_EQ(kCFCALayouts[i].function, functions[i].name);
    EXPECT_NE(FindSentLayout(kCFCALayouts, functions[i].name), nullptr) << functions[i].name;
  }
}

// A QnApp function is either answered in the renderer, never sent, or sent
// with a layout; none is forgotten. Two are declared to pages with nothing
// behind them.
TEST(ProcessMessagesTest, EveryQnAppFunctionIsAnsweredLocallyOrHasALayout) {
  const std::set<std::string_view> local = {"GetVersion", "GetURLProtocolInfo", "GetOSVersion", "GetClientSN",
                                            "HMAC",       "ClearPINCodeCache",  "initutil"};
  const std::set<std::string_view> nothingBehind = {"GetUKeySN", "ExecuteFunctionApp"};
  for (const ScriptFunction& f : FindScriptExtension("QnApp")->functions) {
    const CallLayout* row = FindLayout(kQnAppLayouts, f.name);
    ASSERT_NE(row, nullptr) << f.name;
    EXPECT_EQ(row->forwarding == Forwarding::kDeclaredOnly, nothingBehind.contains(f.name)) << f.name;
    const bool sent = FindSentLayout(kQnAppLayouts, f.name) != nullptr;
    EXPECT_EQ(sent, !local.contains(f.name) && !nothingBehind.contains(f.name)) << f.name;
    if (!sent) {
      EXPECT_TRUE(row->args.empty()) << f.name;
    }
  }
  for (const ScriptFunction& f : FindScriptExtension("VuzIdez")->functions) {
    EXPECT_NE(FindSentLayout(kISignLayouts, f.name), nullptr) << f.name;
  }
}

// A call the page waits an answer for keeps its callback on the render side;
// the nop callback is the one kept without a reply key.
TEST(ProcessMessagesTest, ForwardedWithCallbackExactlyWhereACallbackWaits) {
  for (const CallLayout& layout : kQnAppLayouts) {
    const bool withCallback = layout.forwarding == Forwarding::kForwardedWithCallback;
    EXPECT_EQ(withCallback, layout.key != KeyKind::kNoReply || layout.function == "SetNopCallback") << layout.function;
  }
  std::vector<std::string_view> holding;
  for (const CallLayout& layout : std::span(kQnAppLayouts).first(kFrontEndQnAppFunctions)) {
    if (layout.after == AfterSending::kHoldPage) holding.push_back(layout.function);
  }
  // Continue too: the error page loads the address again right after it.
  EXPECT_EQ(holding, (std::vector<std::string_view>{"Continue", "PreOpenWindow", "TopMost", "PreViewFile"}));
  for (const CallLayout& layout : kISignLayouts) {
    EXPECT_EQ(layout.forwarding, Forwarding::kForwardedWithCallback) << layout.function;
  }
}

static_assert(QnAppFunction("GetVersion") == "GetVersion");
static_assert(SentQnAppFunction("ZoomBrowser") == "ZoomBrowser");

TEST(ProcessMessagesTest, RepliesWaitUnderTheRightKindOfKey) {
  // The front end's functions; later ones state their own keys.
  const auto frontEnd = std::span(kQnAppLayouts).first(kFrontEndQnAppFunctions);
  std::vector<std::string_view> byName;
  std::vector<std::string_view> byTimestamp;
  for (const CallLayout& layout : frontEnd) {
    if (layout.key == KeyKind::kByName) byName.push_back(layout.function);
    if (layout.key == KeyKind::kByTimestamp) byTimestamp.push_back(layout.function);
  }
  EXPECT_EQ(byName,
            (std::vector<std::string_view>{"AntiPrintScreen", "GetUkeyConnectCSPname", "GetUkeyConnectCN",
                                           "GetLocalAdapterInfo", "ZoomBrowser", "GetUkeyStatus", "GetPCImgStatus"}));
  EXPECT_EQ(byTimestamp, (std::vector<std::string_view>{"PrintTemplate", "OpenNewWindow", "OpenNewWindowTab",
                                                        "GetLocalDriverVersion"}));
  for (const CallLayout& layout : kISignLayouts) {
    EXPECT_EQ(layout.key, KeyKind::kByName) << layout.function;
    EXPECT_TRUE(layout.onlyWithCallback) << layout.function;
  }
  // A key travels inside the message wherever the reply is keyed by time.
  for (const CallLayout& layout : kQnAppLayouts) {
    const bool carriesKey = std::any_of(layout.args.begin(), layout.args.end(),
                                        [](const MessageArg& a) { return a.source == ArgSource::kTimestampKey; });
    EXPECT_EQ(carriesKey, layout.key == KeyKind::kByTimestamp) << layout.function;
  }
}

// The browser side reads by these indexes; they are fixed at compile time.
static_assert(QnAppArg("PrintPwd", "title") == 4);
static_assert(QnAppArg("PrintPwd", "makeDate") == 6);
static_assert(QnAppArg("PrintFileWithPost", "timeout") == 4);
static_assert(QnAppArg("ZoomBrowser", "NoCallBake") == 2);
static_assert(QnAppArg("PrintTemplate", "TimestampKey") == 2);
static_assert(QnAppArg("PrintTemplate", "browserId") == 3);
static_assert(QnAppArg("GetLocalDriverVersion", "TimestampKey") == 3);
static_assert(ISignArg("importCertData", "asym-cipher") == 4);
static_assert(ISignArg("createX509ReqData", "bSignObjKey") == 8);

TEST(ProcessMessagesTest, ConditionalArgumentsDependOnTheCallback) {
  const CallLayout* zoom = FindLayout(kQnAppLayouts, "ZoomBrowser");
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->args[0].type, ArgType::kDouble);
  EXPECT_EQ(zoom->args[1].source, ArgSource::kMark);
  EXPECT_EQ(zoom->args[1].name, kNoCallbackMark);
  EXPECT_EQ(zoom->args[1].presence, Presence::kWithoutCallback);

  const CallLayout* open = FindLayout(kQnAppLayouts, "OpenNewWindow");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->args[1].presence, Presence::kWithCallback);

  const CallLayout* driver = FindLayout(kQnAppLayouts, "GetLocalDriverVersion");
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(driver->onlyWithCallback);

  const CallLayout* importCert = FindLayout(kISignLayouts, "importCertData");
  ASSERT_NE(importCert, nullptr);
  EXPECT_EQ(importCert->args[2].within, "private-data");
  EXPECT_EQ(importCert->args[2].parameter, "encryptcert");
}

TEST(ProcessMessagesTest, UnknownFunctionsAndArgumentsAreNotFound) {
  EXPECT_EQ(FindSentLayout(kQnAppLayouts, "GetUKeySN"), nullptr);
  EXPECT_EQ(FindLayout(kQnAppLayouts, "exit"), nullptr);
  EXPECT_EQ(FindSentLayout(kQnAppLayouts, "GetVersion"), nullptr);
  EXPECT_EQ(FindSentLayout(kQnAppLayouts, "exit"), nullptr);
  EXPECT_EQ(ArgIndex(*FindLayout(kQnAppLayouts, "PrintPwd"), "Title"), -1);
}

}  // namespace
