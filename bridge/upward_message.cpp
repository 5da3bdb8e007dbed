/*
 * Fills a renderer-to-browser message's argument list from a call layout. Slot 0 holds the
 * function name, then comes one slot per layout argument whose presence rule holds for this call,
 * and the browser identifier goes last. Each argument's value comes from its declared source: a
 * page argument found by parameter name, a string member of the parsed object, the timestamp key,
 * the browser id, or the no-callback mark. A missing value is written as zero, false or an empty
 * string, not skipped.
 */
#include "bridge/upward_message.h"

namespace {

using process_messages::ArgSource;
using process_messages::ArgType;
using process_messages::MessageArg;
using process_messages::ParameterIndex;
using process_messages::Presence;

CefRefPtr<CefV8Value> PageValue(const MessageArg& arg, const UpwardCall& call) {
  // The value's position is its name's place in the parameter list; a negative index or one past
  // the values the page passed gives null, e.g. parameters "a,b" called with one value leave "b"
  // null.
  const int index = ParameterIndex(call.parameters, arg.parameter);
  if (index < 0 || static_cast<std::size_t>(index) >= call.arguments->size()) return nullptr;
  return (*call.arguments)[static_cast<std::size_t>(index)];
}

// A member's string value; "" when missing or not a string.
std::string MemberText(const MessageArg& arg, const UpwardCall& call) {
  if (!call.members || !call.members->isObject()) return {};
  const Json::Value* object = call.members;
  // With `within` set the member is read one level down, e.g. within "data" and name "id" reads
  // members.data.id; a missing or non-object "data" gives "".
  if (!arg.within.empty()) {
    object = object->find(arg.within.data(), arg.within.data() + arg.within.size());
    if (!object || !object->isObject()) return {};
  }
  const Json::Value* member = object->find(arg.name.data(), arg.name.data() + arg.name.size());
  return member && member->isString() ? member->asString() : std::string();
}

void SetArgument(CefListValue& list, std::size_t index, const MessageArg& arg, const UpwardCall& call) {
  // Every source but kArgument writes its slot and returns; only page arguments go on to the type
  // switch below.
  switch (arg.source) {
    case ArgSource::kMember:
      list.SetString(index, MemberText(arg, call));
      return;
    case ArgSource::kTimestampKey:
      list.SetString(index, call.timestampKey);
      return;
    case ArgSource::kBrowserId:
      list.SetInt(index, call.browserId);
      return;
    case ArgSource::kMark:
      list.SetString(index, std::string(process_messages::kNoCallbackMark));
      return;
    case ArgSource::kArgument:
      break;
  }
  CefRefPtr<CefV8Value> value = PageValue(arg, call);
  // A missing page value is still written (0, false, 0.0 or "" per declared type), so the slot
  // exists and later indexes do not shift.
  switch (arg.type) {
    case ArgType::kInt:
      list.SetInt(index, value ? value->GetIntValue() : 0);
      break;
    case ArgType::kBool:
      list.SetBool(index, value && value->GetBoolValue());
      break;
    case ArgType::kDouble:
      list.SetDouble(index, value ? value->GetDoubleValue() : 0.0);
      break;
    case ArgType::kString:
      list.SetString(index, value ? value->GetStringUtf8() : std::string());
      break;
  }
}

// kAlways, and any presence the switch does not name, counts as present.
bool Present(const MessageArg& arg, bool withCallback) {
  switch (arg.presence) {
    case Presence::kWithCallback:
      return withCallback;
    case Presence::kWithoutCallback:
      return !withCallback;
    case Presence::kAlways:
      break;
  }
  return true;
}

}  // namespace


CefRefPtr<CefProcessMessage> BuildUpwardMessage(std::string_view messageName,
                                                const process_messages::CallLayout& layout, const UpwardCall& call) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(messageName));
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  list->SetString(0, std::string(layout.function));
  // The index advances only for present arguments, so slots stay contiguous: with three layout
  // arguments of which one is kWithCallback and a call without a callback, the name is at 0, the
  // two others at 1 and 2, the browser id at 3.
  std::size_t index = 1;
  for (const MessageArg& arg : layout.args) {
    if (Present(arg, call.withCallback)) SetArgument(*list, index++, arg, call);
  }
  list->SetInt(index, call.browserId);
  return message;
}
