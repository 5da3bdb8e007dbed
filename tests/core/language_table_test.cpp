// The language table over the embedded LANG resources and the per-user
// Set.ini, and the key/text rules it reads them with.
#include "core/language_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/config_info.h"
#include "core/key_value_text.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/profile.h"

namespace {

class LanguageTableTest : public testing::Test {
 protected:
  void SetUp() override {
    g_userConfig.ResetForTesting();
    std::remove(win32::WideToUtf8(UserIni()).c_str());
  }
  void TearDown() override { g_userConfig.ResetForTesting(); }
  static std::wstring UserIni() { return g_userConfig->GetPath(); }
  static void WriteUser(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    win32::WritePrivateProfileStringW(section, key, value, UserIni());
  }
  static std::wstring ReadUser(const wchar_t* section, const wchar_t* key) {
    return win32::GetPrivateProfileStringW(section, key, L"<none>", 256, UserIni());
  }
};

TEST_F(LanguageTableTest, AbsentLanguageIsSimplifiedChineseAndSaved) {
  CLanguageTable table;
  EXPECT_EQ(table.GetLanguage(), 0);
  EXPECT_EQ(ReadUser(L"Options", L"Language"), L"0");
  EXPECT_EQ(table.GetString(L"IDL_MSG_TITLE_PROMPT"), L"提示");
}

TEST_F(LanguageTableTest, SwitchToEnglishIsSavedAndLookedUp) {
  CLanguageTable table;
  EXPECT_EQ(table.GetString(L"IDL_MSG_TITLE_ERROR"), L"错误");
  table.SetLanguage(CLanguageTable::English);
  EXPECT_EQ(table.GetString(L"IDL_MSG_TITLE_PROMPT"), L"Prompt");
  EXPECT_EQ(ReadUser(L"Options", L"Language"), L"2");
  table.SetLanguage(CLanguageTable::TraditionalChinese);
  EXPECT_EQ(table.GetString(L"IDL_MSG_TITLE_ERROR"), L"錯誤");
}

TEST_F(LanguageTableTest, UnknownNumberShowsSimplifiedChineseAndIsKept) {
  WriteUser(L"Options", L"Language", L"7");
  CLanguageTable table;
  EXPECT_EQ(table.GetString(L"IDL_MSG_BTN_NOW_UPDATE"), L"立即更新");
  EXPECT_EQ(ReadUser(L"Options", L"Language"), L"7");
}

TEST_F(LanguageTableTest, MissingKeyIsEmpty) {
  CLanguageTable table;
  EXPECT_EQ(table.GetString(L"IDL_NO_SUCH_KEY"), L"");
  EXPECT_EQ(table.GetString(L"IDL_NO_SUCH_KEY"), L"");
  EXPECT_EQ(table.GetString(L"idl_msg_title_prompt"), L"");  // keys are case-sensitive
}

TEST_F(LanguageTableTest, SaveLanguageWritesOnlyTheLanguage) {
  CLanguageTable table;
  // Another process changed a per-user key after this one loaded its copy.
  g_userConfig->SetNumber(ConfigKey::MutexPid, 111);
  WriteUser(L"Mutex", L"PID", L"222");
  table.SetLanguage(CLanguageTable::English);
  EXPECT_EQ(ReadUser(L"Mutex", L"PID"), L"222");
  EXPECT_EQ(ReadUser(L"Options", L"Language"), L"2");
}

TEST_F(LanguageTableTest, LookupsAndSwitchesFromEightThreads) {
  CLanguageTable table;
  const std::wstring prompts[] = {L"提示", L"提示", L"Prompt"};
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (t == 0 && i % 10 == 0) table.SetLanguage(i / 10 % 3);
        const std::wstring text = table.GetString(L"IDL_MSG_TITLE_PROMPT");
        if (text != prompts[0] && text != prompts[2]) ++bad;
        table.GetString(L"IDL_KEY_OF_THREAD_" + std::to_wstring(t));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
}

std::vector<std::wstring> KeysOf(int resourceId) {
  CKeyValueText text(LoadLangResource(resourceId));
  text.SplitLines();
  std::vector<std::wstring> keys;
  // A line without a text is a comment naming the dialog of the keys after it.
  for (const auto& line : text.Lines()) {
    if (line.find(L'=') != std::wstring::npos) keys.push_back(line.substr(0, line.find(L'=')));
  }
  return keys;
}

TEST(LangResourceTest, ThreeTablesCarryTheSame40KeysInOrder) {
  const auto english = KeysOf(135);
  ASSERT_EQ(english.size(), 40u);
  EXPECT_EQ(english.front(), L"IDL_SAFE_START");
  EXPECT_EQ(english.back(), L"IDL_SAVE_FILTER_ALL");
  EXPECT_EQ(KeysOf(136), english);
  EXPECT_EQ(KeysOf(137), english);
  for (int id : {135, 136, 137}) {
    CKeyValueText text(LoadLangResource(id));
    text.SplitLines();
    text.ParsePairs();
    EXPECT_EQ(text.Pairs().size(), 40u) << id;  // every key has a text
  }
  EXPECT_EQ(LoadLangResource(999), L"");
}

TEST(KeyValueTextTest, Table) {
  CKeyValueText text(
      L"  A = one \r\n\r\n=skipped\r\nB=\r\nC =   \r\nno equals\r\nD=x=y\r\nA=two\n\tE\t=\ttab\t\r\n\x3000");
  text.SplitLines();
  text.ParsePairs();
  const std::map<std::wstring, std::wstring> expected = {{L"A", L"two"}, {L"D", L"x=y"}, {L"E", L"tab"}};
  EXPECT_EQ(text.Pairs(), expected);
  EXPECT_EQ(text.Lines().front(), L"A = one");
  EXPECT_EQ(text.Lines().size(), 8u);  // the ideographic-space line is blank
}

}  // namespace
