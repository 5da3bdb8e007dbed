#pragma once
// One entry of a list or dictionary value: a null, a bool, an int, a double,
// a string or a nested list or dictionary. Typed reads of another type give
// the empty answer ("", 0, false, null).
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

using ValueSlot = std::variant<NullValue, bool, int, double, CefString, NestedList, NestedDictionary>;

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

}  // namespace cef_internal
