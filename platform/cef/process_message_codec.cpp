/*
 * Converts a CEF process message's argument list to and from GVariant. EncodeArguments turns a
 * CefListValue into an "av" array, with nested lists as "av" and dictionaries as "a{sv}".
 * DecodeMessage checks the name and the type, then rebuilds a CefListValue from the array. Reader
 * and Writer bind a container to one index or key, so EncodeSlot and DecodeValue handle a single
 * value the same way for lists and dictionaries. Values of any type not handled are sent as the
 * empty tuple and come back as null.
 */
#include "cef/process_message_codec.h"

#include "cef/cef_dictionary_value.h"

namespace cef_internal {

namespace {

// Declared ahead because EncodeSlot and EncodeDictionary recurse into each other.
GVariant* EncodeDictionary(const CefDictionaryValue& dictionary);

// Picks the GVariant constructor from the CEF type and reads the value through `read`, so one
// switch serves both list indices and dictionary keys; for example, VTYPE_INT 7 becomes an int32
// variant. Each result is floating, so the builder that adds it takes ownership.
GVariant* EncodeSlot(CefValueType type, auto read) {
  switch (type) {
    case VTYPE_BOOL:
      return g_variant_new_boolean(read.Bool());
    case VTYPE_INT:
      return g_variant_new_int32(read.Int());
    case VTYPE_DOUBLE:
      return g_variant_new_double(read.Double());
    case VTYPE_STRING:
      return g_variant_new_string(read.String().c_str());
    case VTYPE_LIST:
      return EncodeArguments(*read.List());
    case VTYPE_DICTIONARY:
      return EncodeDictionary(*read.Dictionary());
    default:
      // Any other type, null included, is sent as the unit tuple "()". DecodeValue matches none of
      // its types for it and so sets null.
      return g_variant_new_tuple(nullptr, 0);  // null
  }
}

// Holds a reference to the container, so it must not outlive the list or dictionary it reads from.
template <class Container, class Key>
struct Reader {
  const Container& c;
  Key key;
  bool Bool() const { return c.GetBool(key); }
  int Int() const { return c.GetInt(key); }
  double Double() const { return c.GetDouble(key); }
  const std::string& String() const { return c.GetStringUtf8(key); }
  CefRefPtr<CefListValue> List() const { return c.GetList(key); }
  CefRefPtr<CefDictionaryValue> Dictionary() const { return c.GetDictionary(key); }
};

// Entries follow the order GetKeys gives; the builder copies each key string, so the temporary
// from ToString() may end after the call.
GVariant* EncodeDictionary(const CefDictionaryValue& dictionary) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  CefDictionaryValue::KeyList keys;
  dictionary.GetKeys(keys);
  for (const CefString& key : keys) {
    g_variant_builder_add(&builder, "{sv}", key.ToString().c_str(),
                          EncodeSlot(dictionary.GetType(key), Reader<CefDictionaryValue, CefString>{dictionary, key}));
  }
  return g_variant_builder_end(&builder);
}

// Declared ahead because DecodeValue and these two call each other for nested values.
CefRefPtr<CefListValue> DecodeList(GVariant* array);
CefRefPtr<CefDictionaryValue> DecodeDictionary(GVariant* dictionary);

// Sets one decoded value through `set`, a visitor over the typed setters.
template <class Set>
void DecodeValue(GVariant* value, Set&& set) {
  // Tests the exact type in order; anything else, such as an int64 or "()", ends in set.Null().
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    set.Bool(g_variant_get_boolean(value) != FALSE);
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
    set.Int(g_variant_get_int32(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    set.Double(g_variant_get_double(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    gsize length = 0;
    const gchar* text = g_variant_get_string(value, &length);
    // Built from the returned length rather than from a search for the terminator.
    set.String(std::string(text, length));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("av"))) {
    set.List(DecodeList(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARDICT)) {
    set.Dictionary(DecodeDictionary(value));
  } else {
    set.Null();
  }
}

// Holds a reference to the container it fills; used as a temporary for a single DecodeValue call.
template <class Container, class Key>
struct Writer {
  Container& c;
  Key key;
  void Bool(bool v) { c.SetBool(key, v); }
  void Int(int v) { c.SetInt(key, v); }
  void Double(double v) { c.SetDouble(key, v); }
  void String(std::string v) { c.SetString(key, std::move(v)); }
  void List(CefRefPtr<CefListValue> v) { c.SetList(key, v); }
  void Dictionary(CefRefPtr<CefDictionaryValue> v) { c.SetDictionary(key, v); }
  void Null() { c.SetNull(key); }
};

// The child and the variant inside it are both new references, released once the value is written.
// Slots are filled in index order from 0 to n-1.
CefRefPtr<CefListValue> DecodeList(GVariant* array) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const gsize size = g_variant_n_children(array);
  for (gsize i = 0; i < size; ++i) {
    GVariant* value = g_variant_get_child_value(array, i);
    GVariant* inner = g_variant_get_variant(value);
    DecodeValue(inner, Writer<CefListValue, std::size_t>{*list, i});
    g_variant_unref(inner);
    g_variant_unref(value);
  }
  return list;
}

CefRefPtr<CefDictionaryValue> DecodeDictionary(GVariant* dictionary) {
  CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
  GVariantIter iter;
  g_variant_iter_init(&iter, dictionary);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // With "&s" the key points into the dictionary's own data and is not freed. The value is a new
  // reference that g_variant_iter_next leaves to the caller, so it is released after each entry.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    DecodeValue(value, Writer<CefDictionaryValue, CefString>{*result, CefString(key)});
    g_variant_unref(value);
  }
  return result;
}

}  // namespace

// A list of true and "x" becomes [<true>, <'x'>], one variant per slot in index order.
GVariant* EncodeArguments(const CefListValue& arguments) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < arguments.GetSize(); ++i) {
    g_variant_builder_add(&builder, "v",
                          EncodeSlot(arguments.GetType(i), Reader<CefListValue, std::size_t>{arguments, i}));
  }
  return g_variant_builder_end(&builder);
}

CefRefPtr<CefProcessMessage> DecodeMessage(const char* name, GVariant* parameters) {
  // Rejects a null or empty name, null parameters, or any type other than "av"; an "as" array, for
  // instance, yields nullptr.
  if (!name || !*name || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("av"))) return nullptr;
  return new CefProcessMessage(name, DecodeList(parameters));
}

}  // namespace cef_internal
