#pragma once
// One entry of a list or dictionary value: a null, a bool, an int, a double,
// a string or a nested list or dictionary. Typed reads of another type give
// the empty answer ("", 0, false, null). A string is held as UTF-8, as it
// travels and as most of its readers want it: a page's argument of many
// megabytes is not held at four bytes a character.
#include <string>
#include <variant>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

class CefListValue;
class CefDictionaryValue;

namespace cef_internal {

struct NullValue {};
// Nested values, held through their base so that each container's header
// needs only a declaration of the other.
struct NestedList {
  CefRefPtr<CefBaseRefCounted> value;
};
struct NestedDictionary {
  CefRefPtr<CefBaseRefCounted> value;
};

using ValueSlot = std::variant<NullValue, bool, int, double, std::string, NestedList, NestedDictionary>;

inline CefValueType TypeOf(const ValueSlot& slot) {
  static constexpr CefValueType kTypes[] = {VTYPE_NULL,   VTYPE_BOOL, VTYPE_INT,       VTYPE_DOUBLE,
                                            VTYPE_STRING, VTYPE_LIST, VTYPE_DICTIONARY};
  return kTypes[slot.index()];
}

ValueSlot DeepCopy(const ValueSlot& slot);
CefRefPtr<CefListValue> ListOf(const ValueSlot* slot);
CefRefPtr<CefDictionaryValue> DictionaryOf(const ValueSlot* slot);

template <class T>
T Read(const ValueSlot* slot) {
  const T* value = slot ? std::get_if<T>(slot) : nullptr;
  return value ? *value : T();
}

// The UTF-8 text held by `slot`; "" when it holds none.
inline const std::string& TextOf(const ValueSlot* slot) {
  static const std::string kNone;
  const std::string* text = slot ? std::get_if<std::string>(slot) : nullptr;
  return text ? *text : kNone;
}

// UTF-8 text as a slot holds it: up to a NUL, and "" for text that is not
// valid UTF-8 (as a wide string made of it would be empty).
std::string CheckedText(std::string utf8);

}  // namespace cef_internal
