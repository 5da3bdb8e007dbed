// The typed values of process messages, and the script value creators
// outside the web process.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <fstream>
#include <string>

#include "cef/call_channel.h"
#include "cef/cef_dictionary_value.h"
#include "cef/cef_process_message.h"
#include "cef/render/cef_v8_context.h"
#include "cef/process_message_codec.h"
#include "support/in_child.h"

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

// Strings are held as UTF-8: what is not valid UTF-8 is held as "", as a
// wide string made of it was, and a text ends at a NUL, as it did on its
// way; others read back as they were set, in either form, and travel
// through the codec unchanged.
TEST(CefListValueTest, StringsAreHeldAsValidUtf8) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, std::string("\xE4\xB8\xAD\xF0\x9F\x98\x80"));
  list->SetString(1, CefString(L"\u4E2D\U0001F600"));
  list->SetString(2, std::string("bad \xFF"));
  list->SetString(3, std::string("nul \0 inside", 13));
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetString("k", std::string("\xC3\xA9"));
  list->SetDictionary(4, dictionary);
  GVariant* encoded = g_variant_ref_sink(cef_internal::EncodeArguments(*list));
  CefRefPtr<CefProcessMessage> decoded = cef_internal::DecodeMessage("name", encoded);
  g_variant_unref(encoded);
  ASSERT_NE(decoded, nullptr);
  for (CefListValue* read : {list.get(), decoded->GetArgumentList().get()}) {
    for (std::size_t i : {0u, 1u}) {
      EXPECT_EQ(read->GetStringUtf8(i), "\xE4\xB8\xAD\xF0\x9F\x98\x80") << i;
      EXPECT_EQ(read->GetString(i).ToWString(), L"\u4E2D\U0001F600") << i;
    }
    EXPECT_EQ(read->GetType(2), VTYPE_STRING);
    EXPECT_EQ(read->GetStringUtf8(2), "");
    EXPECT_EQ(read->GetStringUtf8(3), "nul ");
    EXPECT_EQ(read->GetDictionary(4)->GetStringUtf8("k"), "\xC3\xA9");
  }
}

// The peak of the process's resident memory, after it was set to what the
// process holds now when `reset`.
long long PeakKb(bool reset = false) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
  }
  return -1;
}

// A page's large string argument is not multiplied on its way: set into the
// arguments, encoded into a frame, decoded from it and read as UTF-8, it
// took at four bytes a character (a wide string) and was copied as such,
// about a dozen times its size at the peak. Now the arguments hold it as it
// came, and the peak stays within four times its size: the frame's text,
// its serialized form and the frame's bytes on the way out, the frame held
// while its copy for decoding and the decoded text are made on the way in.
TEST(ProcessMessageCodecTest, ALargeStringArgumentIsNotMultipliedInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator and shadow memory make the peak no measure of the copies made";
#endif
  constexpr std::size_t kSize = 6u << 20;  // under the frame's bound
  static_assert(kSize < cef_internal::kMaxFrameBytes);
  auto* peak = static_cast<long long*>(
      mmap(nullptr, sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(peak, MAP_FAILED);
  const int answer = testing_support::InChild([&] {
    // Blocks of this size are mapped and given back at their release, so
    // each copy shows in the resident memory while it lives.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    std::string text(kSize, 'a');
    text[kSize / 2] = 'b';
    CefRefPtr<CefListValue> list = CefListValue::Create();
    const long long before = PeakKb(true);
    list->SetString(0, std::move(text));
    std::string frame =
        cef_internal::EncodeFrame(cef_internal::FrameKind::kMessage, "call", cef_internal::EncodeArguments(*list));
    if (frame.size() < kSize) return 2;
    list = nullptr;
    cef_internal::FrameKind kind{};
    CefRefPtr<CefProcessMessage> decoded = cef_internal::DecodeFramePayload(
        frame.data() + sizeof(std::uint32_t), frame.size() - sizeof(std::uint32_t), &kind);
    if (!decoded) return 3;
    const std::string& read = decoded->GetArgumentList()->GetStringUtf8(0);
    if (read.size() != kSize || read[kSize / 2] != 'b') return 4;
    *peak = PeakKb() - before;
    return 0;
  });
  ASSERT_EQ(answer, 0);
  EXPECT_GT(*peak, 0);
  EXPECT_LE(*peak, static_cast<long long>(4 * kSize / 1024))
      << *peak / 1024 << " MiB for an argument of " << kSize / 1048576 << " MiB";
  munmap(peak, sizeof(long long));
}

TEST(CefV8ValueTest, CreatorsAnswerNullOutsideAContext) {
  EXPECT_EQ(CefV8Context::GetCurrentContext(), nullptr);
  EXPECT_EQ(CefV8Value::CreateString("x"), nullptr);
  EXPECT_EQ(CefV8Value::CreateObject(nullptr), nullptr);
  EXPECT_EQ(CefV8Value::CreateInt(1), nullptr);
  EXPECT_EQ(CefV8Value::CreateUndefined(), nullptr);
}

}  // namespace
