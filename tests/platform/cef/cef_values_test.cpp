// The typed values of process messages, and the script value creators
// outside the web process.
#include <gtest/gtest.h>

#include "cef/cef_dictionary_value.h"
#include "cef/cef_process_message.h"
#include "cef/render/cef_v8_context.h"
#include "cef/process_message_codec.h"

namespace {

TEST(CefListValueTest, GrowsAsSetAndAnswersEmptyForMissingOrWrongTypes) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  EXPECT_TRUE(list->SetString(2, "third"));
  ASSERT_EQ(list->GetSize(), 3u);
  EXPECT_EQ(list->GetType(0), VTYPE_NULL);
  EXPECT_EQ(list->GetType(2), VTYPE_STRING);
  EXPECT_EQ(list->GetType(9), VTYPE_INVALID);
  // Wrong type or missing index: "", 0, false, null.
  EXPECT_EQ(list->GetInt(2), 0);
  EXPECT_FALSE(list->GetBool(2));
  EXPECT_EQ(list->GetDouble(2), 0.0);
  EXPECT_EQ(list->GetString(0).ToString(), "");
  EXPECT_EQ(list->GetString(9).ToString(), "");
  EXPECT_EQ(list->GetList(2), nullptr);
  EXPECT_EQ(list->GetDictionary(9), nullptr);
  list->SetInt(0, 5);
  EXPECT_EQ(list->GetInt(0), 5);
  EXPECT_EQ(list->GetDouble(0), 0.0);  // an int is not read as a double
  EXPECT_TRUE(list->Remove(0));
  EXPECT_EQ(list->GetString(1).ToString(), "third");
  EXPECT_FALSE(list->Remove(5));
  EXPECT_FALSE(list->SetList(0, list));
}

TEST(CefDictionaryValueTest, KeepsKeysInOrderAndCopiesInDepth) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetString(0, "a");
  dictionary->SetString("serial-number", "01");
  dictionary->SetList("items", nested);
  dictionary->SetBool("flag", true);
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].ToString(), "flag");
  EXPECT_EQ(keys[2].ToString(), "serial-number");
  EXPECT_EQ(dictionary->GetString("missing").ToString(), "");
  EXPECT_EQ(dictionary->GetInt("flag"), 0);

  CefRefPtr<CefDictionaryValue> copy = dictionary->Copy();
  nested->SetString(0, "changed");
  EXPECT_EQ(copy->GetList("items")->GetString(0).ToString(), "a");
  EXPECT_EQ(dictionary->GetList("items")->GetString(0).ToString(), "changed");
}

TEST(ProcessMessageCodecTest, RefusesMessagesWithoutANameOrOfAnotherShape) {
  GVariant* strings = g_variant_ref_sink(g_variant_new_strv(nullptr, 0));
  GVariant* empty = g_variant_ref_sink(cef_internal::EncodeArguments(*CefListValue::Create()));
  EXPECT_EQ(cef_internal::DecodeMessage("name", strings), nullptr);
  EXPECT_EQ(cef_internal::DecodeMessage("", empty), nullptr);
  EXPECT_EQ(cef_internal::DecodeMessage(nullptr, empty), nullptr);
  CefRefPtr<CefProcessMessage> decoded = cef_internal::DecodeMessage("name", empty);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->GetArgumentList()->GetSize(), 0u);
  g_variant_unref(empty);
  g_variant_unref(strings);
}

TEST(CefV8ValueTest, CreatorsAnswerNullOutsideAContext) {
  EXPECT_EQ(CefV8Context::GetCurrentContext(), nullptr);
  EXPECT_EQ(CefV8Value::CreateString("x"), nullptr);
  EXPECT_EQ(CefV8Value::CreateObject(nullptr), nullptr);
  EXPECT_EQ(CefV8Value::CreateInt(1), nullptr);
  EXPECT_EQ(CefV8Value::CreateUndefined(), nullptr);
}

}  // namespace
