/*
 * Checks the tables for messages between the browser and render processes and for the page calls
 * they carry. Downward messages must reach their executor only through their own name and action
 * word. The call layouts of the QnApp, VuzIdez and QniCFCA script objects are compared with the
 * parameter lists in those objects' script texts. Layouts, argument indexes and parameter parsing
 * are constexpr, so many checks are static_asserts and a table change that breaks one stops the
 * build. A last group feeds hand-made rows to the declaration checks, each row refused for exactly
 * one fault.
 */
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

// One name and action pair with the route RouteDownwardMessage must give it.
struct RouteCase {
  std::string_view name;
  std::string_view action;
  DownwardRoute expected;
};

TEST(ProcessMessagesTest, DownwardMessagesReachOnlyTheirOwnExecutor) {
  // Both name and action must match one downward kind; anything else, including a trailing blank
  // or another case, routes to kNone.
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
  // Walks every message kind: names are unique, and only browser-to-renderer kinds carry an action
  // word.
  for (const MessageKind& kind : kMessages) {
    EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
    const bool down = kind.direction == Direction::kBrowserToRenderer;
    // An upward kind with an action word, or a downward one without, fails here.
    EXPECT_EQ(kind.actionWord.empty(), !down) << kind.name;
    if (down) {
      EXPECT_TRUE(words.insert(kind.actionWord).second) << kind.name;
      // Ties kMessages to the router: each downward kind's own pair must route somewhere.
      EXPECT_NE(RouteDownwardMessage(kind.name, kind.actionWord), DownwardRoute::kNone);
    }
  }
}

// Every argument name is unique within its layout (the index lookup depends
// on it), and every value taken from the page names a parameter that the
// object's script text really passes to the native function.
void ExpectLayoutsMatchTheScriptObject(std::span<const CallLayout> layouts, std::string_view object) {
  const ScriptExtension* extension = FindScriptExtension(object);
  // ASSERT in a void helper returns from the helper only; the calling test goes on.
  ASSERT_NE(extension, nullptr);
  std::set<std::string_view> functions;
  for (const CallLayout& layout : layouts) {
    // Each function has one layout in the list.
    EXPECT_TRUE(functions.insert(layout.function).second) << layout.function;
    const auto declared = std::find_if(extension->functions.begin(), extension->functions.end(),
                                       [&](const ScriptFunction& f) { return f.name == layout.function; });
    // Every layout must name a function the script object declares.
    ASSERT_NE(declared, extension->functions.end()) << layout.function;
    std::set<std::string_view> argNames;
    for (const MessageArg& arg : layout.args) {
      // Argument names repeat nowhere within a layout, since indexes are looked up by name.
      EXPECT_TRUE(argNames.insert(arg.name).second) << layout.function << " " << arg.name;
      // Only values taken from the page must name a parameter; marks and the timestamp key name
      // none.
      if (arg.source == ArgSource::kArgument || arg.source == ArgSource::kMember) {
        // find is a substring search in the parameter list text, so a name that appears inside
        // another parameter's name also passes.
        EXPECT_NE(declared->parameters.find(arg.parameter), std::string_view::npos)
            << layout.function << " " << arg.name;
      }
    }
  }
}

TEST(ProcessMessagesTest, QnAppLayoutsMatchTheQnAppObject) {
  // QnApp layouts are checked against the script object named QnApp.
  ExpectLayoutsMatchTheScriptObject(kQnAppLayouts, "QnApp");
}

TEST(ProcessMessagesTest, ISignLayoutsMatchTheVuzIdezObject) {
  // The ISign layouts belong to the object named VuzIdez.
  ExpectLayoutsMatchTheScriptObject(kISignLayouts, "VuzIdez");
}

// Every QniCFCA function is sent, in the order of the object's script text.
TEST(ProcessMessagesTest, CFCALayoutsMatchTheQniCFCAObject) {
  ExpectLayoutsMatchTheScriptObject(kCFCALayouts, "QniCFCA");
  const std::span<const ScriptFunction> functions = FindScriptExtension("QniCFCA")->functions;
  // Equal counts plus equal names at each index mean every function has exactly one layout, in
  // declaration order.
  ASSERT_EQ(functions.size(), kCFCALayouts.size());
  for (std::size_t i = 0; i < functions.size(); ++i) {
    EXPECT_EQ(kCFCALayouts[i].function, functions[i].name);
    // Each QniCFCA function is also sent, not just declared.
    EXPECT_NE(FindSentLayout(kCFCALayouts, functions[i].name), nullptr) << functions[i].name;
  }
}

// A QnApp function is either answered in the renderer, never sent, or sent
// with a layout; none is forgotten. Two are declared to pages with nothing
// behind them.
TEST(ProcessMessagesTest, EveryQnAppFunctionIsAnsweredLocallyOrHasALayout) {
  // Functions answered in the renderer: they keep a row but nothing is sent.
  const std::set<std::string_view> local = {"GetVersion", "GetURLProtocolInfo", "GetOSVersion", "GetClientSN",
                                            "HMAC",       "ClearPINCodeCache",  "initutil"};
  // Declared to pages with no handler behind them.
  const std::set<std::string_view> nothingBehind = {"GetUKeySN", "ExecuteFunctionApp"};
  for (const ScriptFunction& f : FindScriptExtension("QnApp")->functions) {
    // Every declared QnApp function has a row, sent or not.
    const CallLayout* row = FindLayout(kQnAppLayouts, f.name);
    ASSERT_NE(row, nullptr) << f.name;
    // kDeclaredOnly marks exactly these two functions.
    EXPECT_EQ(row->forwarding == Forwarding::kDeclaredOnly, nothingBehind.contains(f.name)) << f.name;
    const bool sent = FindSentLayout(kQnAppLayouts, f.name) != nullptr;
    // A function is sent exactly when it is neither local nor declared only.
    EXPECT_EQ(sent, !local.contains(f.name) && !nothingBehind.contains(f.name)) << f.name;
    if (!sent) {
      // A row that is never sent carries no arguments.
      EXPECT_TRUE(row->args.empty()) << f.name;
    }
  }
  for (const ScriptFunction& f : FindScriptExtension("VuzIdez")->functions) {
    // Every VuzIdez function is sent.
    EXPECT_NE(FindSentLayout(kISignLayouts, f.name), nullptr) << f.name;
  }
}

// A call the page waits an answer for keeps its callback on the render side;
// the nop callback is the one kept without a reply key.
TEST(ProcessMessagesTest, ForwardedWithCallbackExactlyWhereACallbackWaits) {
  for (const CallLayout& layout : kQnAppLayouts) {
    const bool withCallback = layout.forwarding == Forwarding::kForwardedWithCallback;
    // With callback exactly when a reply key exists, except SetNopCallback, which keeps its
    // callback with kNoReply.
    EXPECT_EQ(withCallback, layout.key != KeyKind::kNoReply || layout.function == "SetNopCallback") << layout.function;
  }
  std::vector<std::string_view> holding;
  // Only the front end's rows count; holding lists kHoldPage rows in table order.
  for (const CallLayout& layout : std::span(kQnAppLayouts).first(kFrontEndQnAppFunctions)) {
    if (layout.after == AfterSending::kHoldPage) holding.push_back(layout.function);
  }
  // Continue too: the error page loads the address again right after it.
  EXPECT_EQ(holding, (std::vector<std::string_view>{"Continue", "PreOpenWindow", "TopMost", "PreViewFile"}));
  for (const CallLayout& layout : kISignLayouts) {
    EXPECT_EQ(layout.forwarding, Forwarding::kForwardedWithCallback) << layout.function;
  }
}

// Both lookups are constexpr and yield the function's name, so a name can be checked at compile
// time.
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
  // Vectors compare order too, so these rows must also stay in this order.
  EXPECT_EQ(byName,
            (std::vector<std::string_view>{"AntiPrintScreen", "GetUkeyConnectCSPname", "GetUkeyConnectCN",
                                           "GetLocalAdapterInfo", "ZoomBrowser", "GetUkeyStatus", "GetPCImgStatus"}));
  EXPECT_EQ(byTimestamp, (std::vector<std::string_view>{"PrintTemplate", "OpenNewWindow", "OpenNewWindowTab",
                                                        "GetLocalDriverVersion"}));
  for (const CallLayout& layout : kISignLayouts) {
    // ISign replies are all keyed by name and sent only with a callback.
    EXPECT_EQ(layout.key, KeyKind::kByName) << layout.function;
    EXPECT_TRUE(layout.onlyWithCallback) << layout.function;
  }
  // A key travels inside the message wherever the reply is keyed by time.
  for (const CallLayout& layout : kQnAppLayouts) {
    // A layout carries the key when any of its arguments comes from kTimestampKey.
    const bool carriesKey = std::any_of(layout.args.begin(), layout.args.end(),
                                        [](const MessageArg& a) { return a.source == ArgSource::kTimestampKey; });
    // This runs over all QnApp rows, not just the front end's: a time key travels exactly where
    // the reply is keyed by time.
    EXPECT_EQ(carriesKey, layout.key == KeyKind::kByTimestamp) << layout.function;
  }
}

// The browser side reads by these indexes; they are fixed at compile time.
static_assert(QnAppArg("PrintPwd", "title") == 4);
// QnAppArg gives an argument's position in its layout; moving an argument shifts these and fails
// the build.
static_assert(QnAppArg("PrintPwd", "makeDate") == 6);
static_assert(QnAppArg("PrintFileWithPost", "timeout") == 4);
static_assert(QnAppArg("ZoomBrowser", "NoCallBake") == 2);
// The key sits at 2 in PrintTemplate but 3 in GetLocalDriverVersion: its place follows each
// layout's own arguments.
static_assert(QnAppArg("PrintTemplate", "TimestampKey") == 2);
static_assert(QnAppArg("PrintTemplate", "browserId") == 3);
static_assert(QnAppArg("GetLocalDriverVersion", "TimestampKey") == 3);
// ISignArg does the same for the ISign layouts.
static_assert(ISignArg("importCertData", "asym-cipher") == 4);
static_assert(ISignArg("createX509ReqData", "bSignObjKey") == 8);

TEST(ProcessMessagesTest, ConditionalArgumentsDependOnTheCallback) {
  const CallLayout* zoom = FindLayout(kQnAppLayouts, "ZoomBrowser");
  ASSERT_NE(zoom, nullptr);
  // ZoomBrowser sends a double first, then a mark named kNoCallbackMark present only when the page
  // gives no callback.
  EXPECT_EQ(zoom->args[0].type, ArgType::kDouble);
  EXPECT_EQ(zoom->args[1].source, ArgSource::kMark);
  EXPECT_EQ(zoom->args[1].name, kNoCallbackMark);
  EXPECT_EQ(zoom->args[1].presence, Presence::kWithoutCallback);

  const CallLayout* open = FindLayout(kQnAppLayouts, "OpenNewWindow");
  ASSERT_NE(open, nullptr);
  // OpenNewWindow's second argument goes only with a callback.
  EXPECT_EQ(open->args[1].presence, Presence::kWithCallback);

  const CallLayout* driver = FindLayout(kQnAppLayouts, "GetLocalDriverVersion");
  ASSERT_NE(driver, nullptr);
  // GetLocalDriverVersion is sent only with a callback.
  EXPECT_TRUE(driver->onlyWithCallback);

  const CallLayout* importCert = FindLayout(kISignLayouts, "importCertData");
  ASSERT_NE(importCert, nullptr);
  // The third argument records private-data as its within text and encryptcert as its parameter.
  EXPECT_EQ(importCert->args[2].within, "private-data");
  EXPECT_EQ(importCert->args[2].parameter, "encryptcert");
}

// Parameter lists as the script texts write them, a blank after a comma too.
static_assert(ParameterCount("") == 0 && ParameterCount("callback") == 1);
// A blank after a comma is trimmed: " encryptcert" reads as "encryptcert".
static_assert(ParameterCount("signcert, encryptcert,signObjKey,callback") == 4);
static_assert(ParameterAt("signcert, encryptcert,signObjKey,callback", 1) == "encryptcert");
// An index past the last parameter gives an empty view.
static_assert(ParameterAt("a,b", 2).empty());
static_assert(ParameterIndex("signcert, encryptcert,signObjKey,callback", "signObjKey") == 2);
// An unknown name gives -1, and so does an empty name in an empty list, which has no parameters.
static_assert(ParameterIndex("a,b", "c") == -1 && ParameterIndex("", "") == -1);

// The build refuses a signing or enrollment row that its roads cannot
// follow: each check here says no to the one fault its row has.
TEST(ProcessMessagesTest, DeclarationChecksRefuseRowsThatDisagree) {
  using enum ArgType;
  using enum ArgSource;
  // Argument taken from the parameter "name", which the baseline row declares.
  static constexpr MessageArg kName[] = {{"name", kString, kArgument, "name"}};
  // Same parameter, read as a member; fits only when its page type is P.
  static constexpr MessageArg kMemberOfName[] = {{"label", kString, kMember, "name"}};
  // "other" is not in "name,callback".
  static constexpr MessageArg kOfNoParameter[] = {{"other", kString, kArgument, "other"}};
  // The timestamp key, a value not taken from the page.
  static constexpr MessageArg kKey[] = {{"TimestampKey", kString, kTimestampKey}};
  // The baseline that fits: forwarded with callback, keyed by name, sent only with a callback, the
  // callback last, and one page type for the one parameter before it.
  const CallLayout signing{.function = "f",
                           .forwarding = Forwarding::kForwardedWithCallback,
                           .key = KeyKind::kByName,
                           .args = kName,
                           .onlyWithCallback = true,
                           .parameters = "name,callback",
                           .pageTypes = "S"};
  // Copies the baseline and applies one change, so each row differs from it only by the fault
  // named.
  const auto with = [&](auto change) {
    CallLayout row = signing;
    change(row);
    return row;
  };
  const struct {
    std::string_view fault;
    CallLayout row;
    bool fits;
  } signingCases[] = {
      {"none", signing, true},
      {"none, the last one may be left out", with([](CallLayout& r) { r.lastMayBeLeftOut = true; }), true},
      {"a member of an object or a string", with([](CallLayout& r) {
         r.args = kMemberOfName;
         r.pageTypes = "P";
       }),
       true},
      {"a page type short", with([](CallLayout& r) { r.pageTypes = ""; }), false},
      {"a page type too many", with([](CallLayout& r) { r.pageTypes = "SS"; }), false},
      {"an unknown page type", with([](CallLayout& r) { r.pageTypes = "F"; }), false},
      {"no callback last", with([](CallLayout& r) { r.parameters = "name,done"; }), false},
      {"a member of a string", with([](CallLayout& r) { r.args = kMemberOfName; }), false},
      {"an argument of no parameter", with([](CallLayout& r) { r.args = kOfNoParameter; }), false},
      {"an argument not from the page", with([](CallLayout& r) { r.args = kKey; }), false},
      {"nothing to leave out", with([](CallLayout& r) {
         // Only the callback is left, so there is no parameter that lastMayBeLeftOut could drop.
         r.args = {};
         r.parameters = "callback";
         r.pageTypes = "";
         r.lastMayBeLeftOut = true;
       }),
       false},
      {"a reply keyed by time", with([](CallLayout& r) { r.key = KeyKind::kByTimestamp; }), false},
      {"sent without a callback too", with([](CallLayout& r) { r.onlyWithCallback = false; }), false},
  };
  for (const auto& c : signingCases) {
    // Each row is checked alone, as a span of one, so a refusal belongs to that row's fault.
    EXPECT_EQ(SigningRowsFitTheirRoads(std::span(&c.row, 1)), c.fits) << c.fault;
  }
  // A value not taken from the page (the reply key) names no parameter.
  const CallLayout ofNoParameter = with([](CallLayout& r) { r.args = kOfNoParameter; });
  const CallLayout keyOnly = with([](CallLayout& r) { r.args = kKey; });
  EXPECT_TRUE(ParametersHoldEveryPageValue(std::span(&signing, 1)));
  EXPECT_FALSE(ParametersHoldEveryPageValue(std::span(&ofNoParameter, 1)));
  // The key names no parameter and is still accepted, since it is not a page value.
  EXPECT_TRUE(ParametersHoldEveryPageValue(std::span(&keyOnly, 1)));

  // Two arguments in order a then b.
  static constexpr MessageArg kTwo[] = {{"a", kString, kArgument, "a"}, {"b", kInt, kArgument, "b"}};
  const struct {
    std::string_view fault;
    CallLayout row;
    bool fits;
  } enrollmentCases[] = {
      {"none", {.function = "g", .forwarding = Forwarding::kForwarded, .key = KeyKind::kByName}, true},
      {"none",
       {.function = "g",
        .forwarding = Forwarding::kForwarded,
        .key = KeyKind::kByName,
        .args = kTwo,
        .parameters = "a,b"},
       true},
      {"the parameters in another order",
       {.function = "g",
        .forwarding = Forwarding::kForwarded,
        .key = KeyKind::kByName,
        .args = kTwo,
        .parameters = "b,a"},
       false},
      {"a parameter with no argument",
       {.function = "g",
        .forwarding = Forwarding::kForwarded,
        .key = KeyKind::kByName,
        .args = kTwo,
        .parameters = "a,b,c"},
       false},
      {"answered in the web process",
       {.function = "g", .forwarding = Forwarding::kLocal, .key = KeyKind::kByName},
       false},
      {"no answer", {.function = "g", .forwarding = Forwarding::kForwarded}, false},
  };
  // An enrollment row fits with no arguments, or with arguments following the parameters one for
  // one in order; a local row, or one that leaves key unset, is refused.
  for (const auto& c : enrollmentCases) {
    EXPECT_EQ(EnrollmentArgumentsFollowTheParameters(std::span(&c.row, 1)), c.fits) << c.fault;
  }
}

TEST(ProcessMessagesTest, UnknownFunctionsAndArgumentsAreNotFound) {
  // GetUKeySN has a declared-only row but is not sent; exit has no row at all.
  EXPECT_EQ(FindSentLayout(kQnAppLayouts, "GetUKeySN"), nullptr);
  EXPECT_EQ(FindLayout(kQnAppLayouts, "exit"), nullptr);
  // GetVersion is answered locally, so it is found as a layout but not as a sent one.
  EXPECT_EQ(FindSentLayout(kQnAppLayouts, "GetVersion"), nullptr);
  EXPECT_EQ(FindSentLayout(kQnAppLayouts, "exit"), nullptr);
  // ArgIndex is case-sensitive: "title" sits at 4, "Title" is not found.
  EXPECT_EQ(ArgIndex(*FindLayout(kQnAppLayouts, "PrintPwd"), "Title"), -1);
}

}  // namespace
