// The language table over the embedded LANG resources and the per-user
// Set.ini, and the key/text rules it reads them with.
#include "core/language_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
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

// The keys of a table in order; lines that begin with ";" say what a group
// of keys is for.
std::vector<std::wstring> KeysOf(int resourceId) {
  CKeyValueText text(LoadLangResource(resourceId));
  text.SplitLines();
  std::vector<std::wstring> keys;
  for (const auto& line : text.Lines()) {
    if (!line.starts_with(L';')) keys.push_back(line.substr(0, line.find(L'=')));
  }
  return keys;
}

std::map<std::wstring, std::wstring> PairsOf(int resourceId) {
  CKeyValueText text(LoadLangResource(resourceId));
  text.SplitLines();
  text.ParsePairs();
  return text.Pairs();
}

TEST(LangResourceTest, ThreeTablesCarryTheSameKeysInOrder) {
  const auto english = KeysOf(135);
  // The message boxes' 37 keys come first, then the groups of the windows
  // and pages.
  ASSERT_GT(english.size(), 37u);
  EXPECT_EQ(english.front(), L"IDL_SAFE_START");
  EXPECT_EQ(english[36], L"IDL_MSG_BTN_NOT_UPDATE");
  EXPECT_EQ(KeysOf(136), english);
  EXPECT_EQ(KeysOf(137), english);
  for (int id : {135, 136, 137}) {
    // Every key has a text, and no key is there twice.
    EXPECT_EQ(PairsOf(id).size(), english.size()) << id;
  }
  EXPECT_EQ(LoadLangResource(999), L"");
}

// Texts of each language, those of the windows and pages among them. The
// simplified Chinese texts that are fixed system texts (the print windows'
// titles and choices, the error pages' lines) read exactly so.
TEST(LangResourceTest, TextsOfEachLanguage) {
  struct Case {
    int resourceId;
    const wchar_t* key;
    const wchar_t* text;
  };
  const Case cases[] = {
      {136, L"IDL_ABOUT_WEB_VERSION", L"前端版本"},
      {136, L"IDL_ABOUT_CLIENT_VERSION", L"客户端版本"},
      {136, L"IDL_PRINT_TITLE_PREVIEW", L"打印预览"},
      {136, L"IDL_PRINT_TITLE_FILE", L"文件打印"},
      {136, L"IDL_PRINT_TITLE_ENVELOPE", L"密码打印"},
      {136, L"IDL_PRINT_SAVE_AS_PDF", L"另存为PDF"},
      {136, L"IDL_PRINT_LANDSCAPE", L"横向"},
      {136, L"IDL_PRINT_PORTRAIT", L"纵向"},
      {136, L"IDL_PRINT_PAPER_LETTER", L"信纸"},
      {136, L"IDL_PRINT_PAPER_LEGAL", L"法律专用纸"},
      {136, L"IDL_PRINT_PAPER_TABLOID", L"小报用纸"},
      {136, L"IDL_PRINT_MARGIN_DEFAULT", L"默认"},
      {136, L"IDL_PRINT_MARGIN_NONE", L"无"},
      {136, L"IDL_PRINT_MARGIN_MINIMUM", L"最小值"},
      {136, L"IDL_ERROR_NET_HEADLINE", L"哎呀，网络好像不给力！"},
      {136, L"IDL_ERROR_PAGE_HEADLINE", L"您访问的页面出错了!"},
      {136, L"IDL_ERROR_CERT_ADVICE", L"为避免您的信息被窃，没有建立与该网站的连接"},
      {136, L"IDL_ERROR_CONTINUE", L"继续前往"},
      {137, L"IDL_ABOUT_CLIENT_VERSION", L"客戶端版本"},
      {137, L"IDL_PRINT_TITLE_PREVIEW", L"列印預覽"},
      {137, L"IDL_PRINT_SAVE_AS_PDF", L"另存為PDF"},
      {137, L"IDL_PRINT_LANDSCAPE", L"橫向"},
      {137, L"IDL_ERROR_NET_HEADLINE", L"哎呀，網路好像不給力！"},
      {137, L"IDL_ERROR_CLOSE_CLIENT", L"關閉程式"},
      {135, L"IDL_ABOUT_WEB_VERSION", L"Front-end version"},
      {135, L"IDL_ABOUT_CLIENT_VERSION", L"Client version"},
      {135, L"IDL_PRINT_TITLE_ENVELOPE", L"Print password envelope"},
      {135, L"IDL_PRINT_SAVE_AS_PDF", L"Save as PDF"},
      {135, L"IDL_PRINT_PAPER_LEGAL", L"Legal"},
      {135, L"IDL_ERROR_NET_HEADLINE", L"Oops, the network is not responding!"},
      {135, L"IDL_ERROR_RETRY", L"Try again"},
  };
  for (const Case& c : cases) EXPECT_EQ(PairsOf(c.resourceId)[c.key], c.text) << c.resourceId << " " << c.key;
}

// Every English text is English; the one full-width mark the English table
// has always carried (a closing "！") is its only character above ASCII.
TEST(LangResourceTest, EnglishTableHasNoChinese) {
  for (const auto& [key, text] : PairsOf(135)) {
    for (wchar_t c : text) EXPECT_TRUE(c < 0x80 || c == L'！') << key;
  }
}

// The traditional table is traditional throughout: none of these characters,
// which only simplified Chinese writes, appears in it.
TEST(LangResourceTest, TraditionalTableHasNoSimplifiedCharacters) {
  const std::wstring simplifiedOnly =
      L"们这个为与发现时后开关闭门问间长车东说话语读请设认证书网络页码务户级载输显复选择机纸专报无预览边"
      L"数视图标题错误败签验检连护驱电脑场应该窃续进运过内试启补获备权员键盘计当询将装准绪于处实点动单号线"
      L"传协议缓断页户册类";
  for (const auto& [key, text] : PairsOf(137)) {
    for (wchar_t c : text)
      EXPECT_EQ(simplifiedOnly.find(c), std::wstring::npos) << key << " has a simplified character";
  }
  // The simplified table does write them (the list is of real characters).
  std::wstring simplified;
  for (const auto& [key, text] : PairsOf(136)) simplified += text;
  EXPECT_NE(simplified.find(L'户'), std::wstring::npos);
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
