/*
 * Turns the update service's text into an UpdateAnswer. The text is normalised, converted to ANSI
 * and parsed; _Return then decides between Rejected and Accepted, and each offer's members are
 * read through TextOf.
 */
#include "update/update_answer.h"

#include <optional>

#include "core/json_text.h"
#include "core/string_convert.h"

namespace {

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  // The search resumes after the inserted text, so a replacement is never matched again. Every
  // quoted "list" is renamed, values included.
  for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::optional<std::wstring> TextOf(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  // A missing key reads as null in a const lookup, so it gives "" like an explicit null.
  if (value.isNull()) return std::wstring();
  // Strings as they stand, booleans as "true"/"false", numbers as their text.
  if (value.isString() || value.isBool() || value.isNumeric()) return AnsiToCString(value.asString());
  return std::nullopt;
}

}  // namespace

UpdateAnswer ParseUpdateAnswer(const std::wstring& response) {
  std::wstring text = response;
  ReplaceAll(text, L"\"list\"", L"\"List\"");
  const std::string ansi = CStringToAnsi(text);
  UpdateAnswer answer;
  const std::optional<Json::Value> parsed = ParseJsonText(ansi);
  if (!parsed || !parsed->isObject()) return answer;
  const Json::Value& root = *parsed;
  const auto ret = TextOf(root, "_Return");
  const auto rej = TextOf(root, "_RejMessage");
  // A _Return or _RejMessage that is an array or object leaves the answer NotJson. A missing
  // _Return reads as "", which is not "000000", so that answer is Rejected; a numeric 0 reads as
  // "0" and is Rejected too.
  if (!ret || !rej) return answer;
  if (*ret != L"000000") {
    answer.kind = UpdateAnswer::Kind::Rejected;
    answer.rejMessage = *rej;
    return answer;
  }
  const Json::Value& list = root["List"];
  // A missing or null List loops zero times, giving Accepted with no offers.
  if (!list.isNull() && !list.isArray()) return answer;
  // An offer that cannot be read refuses the whole answer: no offer read
  // before it is kept.
  for (const Json::Value& item : list) {
    if (!item.isObject()) return UpdateAnswer{};
    UpdateOffer offer;
    const std::pair<const char*, std::wstring*> members[] = {
        {"vType", &offer.vType},
        {"url", &offer.url},
        {"version", &offer.version},
        {"profile", &offer.profile},
        {"forceUpgrade", &offer.forceUpgrade},
        {"sha1digest", &offer.sha1digest},
    };
    for (const auto& [key, out] : members) {
      const auto value = TextOf(item, key);
      if (!value) return UpdateAnswer{};
      *out = *value;
    }
    answer.list.push_back(std::move(offer));
  }
  answer.kind = UpdateAnswer::Kind::Accepted;
  return answer;
}

std::wstring FileNameOfUrl(const std::wstring& url) {
  // With no "/" the whole text is the name; a trailing "/" gives "", and "a/b.exe?x=1" gives
  // "b.exe?x=1".
  const std::size_t slash = url.rfind(L'/');
  return slash == std::wstring::npos ? url : url.substr(slash + 1);
}
