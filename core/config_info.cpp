/*
 * Keeps every setting of the settings files in one table indexed by key, which names each key's
 * section, name, kind, width, default, clamp and save rule, and which compile-time checks hold to
 * the key list and the save order. A CConfigInfo reads all keys from one snapshot of its file
 * under its recursive mutex. It notes a stamp of the file so that LoadIfChanged can pass over a
 * file that has not changed, and it writes keys one at a time under each key's save rule.
 * CConfigInstance builds one such object on its first use, for a folder and file name. LoadAppCfg
 * fills a separate, locked key/value map from app.cfg.
 */
#include "core/config_info.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "core/logger.h"
#include "core/paths.h"
#include "win32/code_page.h"
#include "win32/format.h"
#include "win32/last_error.h"
#include "win32/profile.h"
#include "win32/text_file.h"

namespace {

enum class Kind { Text, Number };
enum class Clamp { None, Port, NotNegative };
// Passes uses the save rule to decide whether a held value is written at all; Never marks the keys
// that only the shipped file carries.
enum class SaveRule { NotEmpty, Positive, NotMinusOne, NotZero, Always, Never };

// One row of the table: the width is used only for texts, and the default and the clamp only for
// numbers, so number rows carry width 0.
struct KeySpec {
  ConfigKey key;
  const wchar_t* section;
  const wchar_t* name;
  Kind kind;
  unsigned width;  // texts: characters including the terminating NUL
  int defaultNumber;
  Clamp clamp;
  SaveRule rule;
};

// In the order the keys are read.
constexpr KeySpec kKeys[] = {
    {ConfigKey::MainSiteIp, L"MainSiteIpInfo", L"Ip", Kind::Text, 16, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::MainSitePort, L"MainSiteIpInfo", L"Port", Kind::Number, 0, 0, Clamp::Port, SaveRule::Positive},
    {ConfigKey::PNServerIp, L"PNServerInfo", L"Ip", Kind::Text, 64, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::PNServerSendRetUrl, L"PNServerInfo", L"SendRetUrl", Kind::Text, 256, 0, Clamp::None,
     SaveRule::NotEmpty},
    {ConfigKey::PNServerPort, L"PNServerInfo", L"Port", Kind::Number, 0, 0, Clamp::Port, SaveRule::Positive},
    {ConfigKey::UpdateSiteIp, L"UpdateSiteIpInfo", L"Ip", Kind::Text, 16, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::UpdateSitePort, L"UpdateSiteIpInfo", L"Port", Kind::Number, 0, 0, Clamp::Port, SaveRule::Positive},
    {ConfigKey::MainSiteUrl, L"MainSite", L"Url", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::UpdateSiteUrl, L"UpdateSite", L"Url", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::ResourceUpdateSiteUrl, L"ResourceUpdateSite", L"Url", Kind::Text, 256, 0, Clamp::None,
     SaveRule::NotEmpty},
    {ConfigKey::InterceptAddressUrl, L"InterceptAddress", L"Url", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::UploadLogfileAndDmpSiteUrl, L"UploadLogfileAndDmpSite", L"Url", Kind::Text, 256, 0, Clamp::None,
     SaveRule::NotEmpty},
    {ConfigKey::WindowWidth, L"WindowSize", L"Width", Kind::Number, 0, 0, Clamp::NotNegative, SaveRule::Positive},
    {ConfigKey::WindowHeight, L"WindowSize", L"Height", Kind::Number, 0, 0, Clamp::NotNegative, SaveRule::Positive},
    {ConfigKey::CloseToTray, L"WindowSet", L"CloseToTray", Kind::Text, 10, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::JsShowPage, L"Test", L"JsShowPage", Kind::Text, 10, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::ShowDevTool, L"Test", L"ShowDevTool", Kind::Text, 10, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::TestTimeout, L"Test", L"Timeout", Kind::Number, 0, 0, Clamp::NotNegative, SaveRule::Positive},
    {ConfigKey::UAECSiteUrl, L"UAECSite", L"Url", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::UsefPaaSAlg, L"fPaaS", L"UsefPaaSAlg", Kind::Text, 10, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::UkeyType, L"Ukey", L"UkeyType", Kind::Text, 50, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::PushMsgIp, L"PushMsgInfo", L"Ip", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::PushMsgPort, L"PushMsgInfo", L"Port", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::PreViewFileName, L"PreViewFile", L"FileName", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::PreViewFileNames, L"PreViewFile", L"FileNames", Kind::Text, 512, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::Language, L"Options", L"Language", Kind::Number, 0, -1, Clamp::None, SaveRule::NotMinusOne},
    {ConfigKey::MutexPid, L"Mutex", L"PID", Kind::Number, 0, 0, Clamp::None, SaveRule::NotZero},
    {ConfigKey::GmSSL, L"GMSSL", L"GmSSL", Kind::Number, 0, 0, Clamp::None, SaveRule::NotMinusOne},
    {ConfigKey::PCResourceVersion, L"Version", L"PCResourceVersion", Kind::Text, 64, 0, Clamp::None,
     SaveRule::NotEmpty},
    {ConfigKey::NewPatchFileNames, L"NewPatch", L"FileNames", Kind::Text, 512, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::NewSetupFileName, L"NewSetup", L"FileName", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::BelongSystem, L"UserInfo", L"belongSystem", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::CZPrinter, L"Device", L"CZPrinter", Kind::Text, 256, 0, Clamp::None, SaveRule::NotEmpty},
    {ConfigKey::UrlProtocolInfo, L"URL_Protocol", L"URL_Protocol_Info", Kind::Text, 256, 0, Clamp::None,
     SaveRule::Always},
    // Shipped file only. A path of up to 1023 characters.
    {ConfigKey::CaBundle, L"Network", L"CaBundle", Kind::Text, 1024, 0, Clamp::None, SaveRule::Never},
    // Room for the hexadecimal modulus of a 16384-bit key.
    {ConfigKey::PackageRsaModulus, L"PackageSignature", L"RsaModulus", Kind::Text, 4097, 0, Clamp::None,
     SaveRule::Never},
    {ConfigKey::PackageRsaExponent, L"PackageSignature", L"RsaExponent", Kind::Text, 4097, 0, Clamp::None,
     SaveRule::Never},
    // 32 hexadecimal digits; the width keeps one more, so that a longer value
    // reads as malformed instead of as its first 32 digits.
    {ConfigKey::ScriptBridgeHmacKey, L"ScriptBridge", L"HmacKey", Kind::Text, 34, 0, Clamp::None, SaveRule::Never},
    {ConfigKey::ScriptBridgeAllowedOrigins, L"ScriptBridge", L"AllowedOrigins", Kind::Text, 4096, 0, Clamp::None,
     SaveRule::Never},
    {ConfigKey::UpdateWhitelistCookie, L"UpdateSite", L"WhitelistCookie", Kind::Text, 64, 0, Clamp::None,
     SaveRule::Never},
    // Paths of up to 1023 characters; the mechanism as decimal or 0x text.
    {ConfigKey::SigningModulePath, L"Signing", L"ModulePath", Kind::Text, 1024, 0, Clamp::None, SaveRule::Never},
    {ConfigKey::SigningPinEntry, L"Signing", L"PinEntry", Kind::Text, 1024, 0, Clamp::None, SaveRule::Never},
    {ConfigKey::SigningSm2Mechanism, L"Signing", L"Sm2Mechanism", Kind::Text, 24, 0, Clamp::None, SaveRule::Never},
    {ConfigKey::PrinterDefaultFont, L"Printing", L"DefaultFont", Kind::Text, 128, 0, Clamp::None, SaveRule::Never},
    {ConfigKey::PreviewOpenTypes, L"Downloads", L"PreviewOpenTypes", Kind::Text, 512, 0, Clamp::None, SaveRule::Never},
    {ConfigKey::ResourceFilterToken, L"ResourceFilter", L"Token", Kind::Text, 256, 0, Clamp::None, SaveRule::Never},
    {ConfigKey::ResourceFilterProtectOrigin, L"ResourceFilter", L"ProtectOrigin", Kind::Text, 256, 0, Clamp::None,
     SaveRule::Never},
    {ConfigKey::ResourceFilterStorageOrigin1, L"ResourceFilter", L"StorageOrigin1", Kind::Text, 256, 0, Clamp::None,
     SaveRule::Never},
    {ConfigKey::ResourceFilterStorageOrigin2, L"ResourceFilter", L"StorageOrigin2", Kind::Text, 256, 0, Clamp::None,
     SaveRule::Never},
    {ConfigKey::ResourceFilterDownloadOrigin, L"ResourceFilter", L"DownloadOrigin", Kind::Text, 256, 0, Clamp::None,
     SaveRule::Never},
    {ConfigKey::LogBackupLimitMb, L"Log", L"BackupLimitMb", Kind::Number, 0, 50, Clamp::NotNegative, SaveRule::Never},
    {ConfigKey::MaxDownloadMb, L"Network", L"MaxDownloadMb", Kind::Number, 0, 0, Clamp::NotNegative, SaveRule::Never},
};
// There is one row per key, so a key added to the enum without a row fails to compile.
static_assert(std::size(kKeys) == static_cast<std::size_t>(ConfigKey::Count));

// The table is indexed by key.
consteval bool TableFollowsTheKeys() {
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    // Row i must describe key i, because Spec and every member array index by the key's value
    // without searching.
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(TableFollowsTheKeys());

// The order in which Save writes (Ukey after PushMsgInfo, unlike the reads);
// a new file's sections appear in this order.
constexpr ConfigKey kSaveOrder[] = {
    ConfigKey::MainSiteIp,
    ConfigKey::MainSitePort,
    ConfigKey::PNServerIp,
    ConfigKey::PNServerSendRetUrl,
    ConfigKey::PNServerPort,
    ConfigKey::UpdateSiteIp,
    ConfigKey::UpdateSitePort,
    ConfigKey::MainSiteUrl,
    ConfigKey::UpdateSiteUrl,
    ConfigKey::ResourceUpdateSiteUrl,
    ConfigKey::InterceptAddressUrl,
    ConfigKey::UploadLogfileAndDmpSiteUrl,
    ConfigKey::WindowWidth,
    ConfigKey::WindowHeight,
    ConfigKey::CloseToTray,
    ConfigKey::JsShowPage,
    ConfigKey::ShowDevTool,
    ConfigKey::TestTimeout,
    ConfigKey::UAECSiteUrl,
    ConfigKey::UsefPaaSAlg,
    ConfigKey::PushMsgIp,
    ConfigKey::PushMsgPort,
    ConfigKey::UkeyType,
    ConfigKey::PreViewFileName,
    ConfigKey::PreViewFileNames,
    ConfigKey::Language,
    ConfigKey::MutexPid,
    ConfigKey::GmSSL,
    ConfigKey::PCResourceVersion,
    ConfigKey::NewPatchFileNames,
    ConfigKey::NewSetupFileName,
    ConfigKey::BelongSystem,
    ConfigKey::CZPrinter,
    ConfigKey::UrlProtocolInfo,
};

// Every key that may be saved has its place in the save order, once; the
// shipped-only keys have none.
consteval bool SaveOrderHoldsEachSavedKeyOnce() {
  for (const KeySpec& spec : kKeys) {
    std::size_t places = 0;
    for (ConfigKey key : kSaveOrder) places += key == spec.key ? 1 : 0;
    // A saved key must appear exactly once and a Never key not at all, so Save writes each saved
    // key once and never writes a shipped-only key.
    if (places != (spec.rule == SaveRule::Never ? 0u : 1u)) return false;
  }
  return true;
}
static_assert(SaveOrderHoldsEachSavedKeyOnce());

constexpr std::size_t Index(ConfigKey key) { return static_cast<std::size_t>(key); }
// Indexes directly, which is sound only because of the checks above; the key must be below
// ConfigKey::Count.
const KeySpec& Spec(ConfigKey key) { return kKeys[Index(key)]; }

// A text key is judged by its text and a number key by its number. A port of 0 or a Language of -1
// is skipped, so the file keeps whatever it held for that key.
bool Passes(const KeySpec& spec, const std::wstring& text, int number) {
  switch (spec.rule) {
    case SaveRule::NotEmpty:
      return !text.empty();
    case SaveRule::Positive:
      return number > 0;
    case SaveRule::NotMinusOne:
      return number != -1;
    case SaveRule::NotZero:
      return number != 0;
    case SaveRule::Always:
      return true;
    case SaveRule::Never:
      return false;
  }
  // Reached only by a value outside the enumerators, which is then not written.
  return false;
}

}  // namespace

CConfigInfo::CConfigInfo(std::wstring path) : m_strPath(std::move(path)) {
  for (const KeySpec& spec : kKeys) {
    // A fresh object holds empty texts and zeros, but -1 for the two keys
    // whose "absent" value is -1.
    m_numbers[Index(spec.key)] = spec.rule == SaveRule::NotMinusOne ? -1 : 0;
  }
}

CConfigInfo::~CConfigInfo() = default;

namespace {

// A change within this long of a read may carry the same modification time
// as the state that was read (file times come from a clock that moves in
// ticks, of up to two seconds on some file systems).
constexpr long long kStampGrainSeconds = 2;

}  // namespace

// Identifies a state of the file by device, inode, size and modification time to the nanosecond,
// for the path as converted by win32::NativePath. When stat fails there is no stamp.
std::optional<CConfigInfo::FileStamp> CConfigInfo::StampOf(const std::wstring& path) {
  struct stat st {};
  if (stat(win32::NativePath(path).c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Reads regardless of the stamp, unlike LoadIfChanged, but still records the stamp so that a later
// LoadIfChanged can skip an unchanged file.
int CConfigInfo::Load() {
  std::lock_guard lock(m_mutex);
  LoadFile(StampOf(m_strPath));
  return 1;
}

bool CConfigInfo::LoadIfChanged() {
  std::lock_guard lock(m_mutex);
  const std::optional<FileStamp> stamp = StampOf(m_strPath);
  // With no stamp (no file, or stat failed) the file is always read again. Equal stamps skip the
  // read only when the last load kept one.
  if (stamp && stamp == m_loaded) return false;
  LoadFile(stamp);
  return true;
}

void CConfigInfo::LoadFile(const std::optional<FileStamp>& stamp) {
  // The stamp is taken before the read: a change after it shows as another
  // stamp at the next look, so the worst is one read too many.
  m_loaded.reset();
  // Keeps the stamp only when the file's time is more than two seconds old. With a time of 100,
  // the stamp is kept if now is 103 (102 < 103), but not if now is 102, so the next LoadIfChanged
  // reads again.
  if (stamp && stamp->seconds + kStampGrainSeconds < static_cast<long long>(std::time(nullptr))) m_loaded = stamp;
  // The file is read once for all the keys.
  const win32::ProfileSnapshot file(m_strPath);
  const win32::DWORD readError = file.ReadError();
  // A missing file is not a refusal: it gives the defaults without a log line. Any other read
  // error counts as a refusal.
  const bool refused = readError != win32::ERROR_SUCCESS && readError != win32::ERROR_FILE_NOT_FOUND;
  // Called on every load, including loads that were not refused, so that a good read clears the
  // path's entry.
  if (IsNewRefusal(m_strPath, stamp, refused)) {
    WriteLog(L"CConfigInfo::Load",
             L"settings file refused (" +
                 std::wstring(readError == win32::ERROR_FILE_TOO_LARGE ? L"larger than its bound"
                                                                       : L"not a regular file, or not readable") +
                 L"), running on defaults: " + m_strPath);
  }
  for (const KeySpec& spec : kKeys) {
    const std::size_t i = Index(spec.key);
    if (spec.kind == Kind::Text) {
      // One character more than the width keeps tells a value that filled
      // the width from one that was cut to it.
      m_texts[i] = file.GetString(spec.section, spec.name, L"", spec.width + 1);
      // The width keeps width - 1 characters. For width 16, a value of up to 15 characters stays
      // as read, while a value of 16 or more is marked cut and trimmed to 15.
      m_cut[i] = m_texts[i].size() > spec.width - 1;
      if (m_cut[i]) m_texts[i].resize(spec.width - 1);
      continue;
    }
    // A missing key gives the table's default, for example 50 for LogBackupLimitMb or -1 for
    // Language.
    int value = static_cast<int>(file.GetInt(spec.section, spec.name, spec.defaultNumber));
    // A port outside 0..65535 reads as 0 (70000 gives 0), which the Positive rule then never
    // saves.
    if (spec.clamp == Clamp::Port && (value < 0 || value > 65535)) value = 0;
    // Negative sizes, timeouts and limits read as 0.
    if (spec.clamp == Clamp::NotNegative && value < 0) value = 0;
    m_numbers[i] = value;
  }
}

// The statics are shared by every object in the process, so many short-lived objects of one file
// still log a refusal once.
bool CConfigInfo::IsNewRefusal(const std::wstring& path, const std::optional<FileStamp>& stamp, bool refused) {
  // Said once for each state of a refused file in the process, however
  // often and by however many objects it is loaded; a file that cannot even
  // be looked at (a symbolic link loop) is one state, without a stamp.
  static std::mutex mutex;
  static std::map<std::wstring, std::optional<FileStamp>> refusals;
  std::lock_guard lock(mutex);
  if (!refused) {
    // A good or missing-file read forgets the path, so a refusal after it is logged again.
    refusals.erase(path);
    return false;
  }
  // The first refusal of a path is new. A later refusal with the same stamp, two missing stamps
  // included, is not new; a different stamp is stored and reported.
  const auto [at, added] = refusals.try_emplace(path, stamp);
  if (added) return true;
  if (at->second == stamp) return false;
  at->second = stamp;
  return true;
}

// A key skipped by its rule counts as success, so Save and SaveKey report failure only when the
// profile write itself fails.
bool CConfigInfo::WriteOne(ConfigKey key) const {
  const KeySpec& spec = Spec(key);
  const std::size_t i = Index(key);
  if (!Passes(spec, m_texts[i], m_numbers[i])) return true;
  // Numbers are written as decimal text, for example -1 becomes "-1".
  const std::wstring value = spec.kind == Kind::Text ? m_texts[i] : win32::FormatW(L"%d", m_numbers[i]);
  return win32::WritePrivateProfileStringW(spec.section, spec.name, value.c_str(), m_strPath) != 0;
}

int CConfigInfo::Save() {
  std::lock_guard lock(m_mutex);
  bool ok = true;
  // WriteOne comes first in the expression, so every key is still written after a failure, and any
  // one failure makes Save return 0.
  for (ConfigKey key : kSaveOrder) ok = WriteOne(key) && ok;
  return ok ? 1 : 0;
}

int CConfigInfo::SaveKey(ConfigKey key) {
  std::lock_guard lock(m_mutex);
  return WriteOne(key) ? 1 : 0;
}

std::wstring CConfigInfo::GetText(ConfigKey key) const {
  std::lock_guard lock(m_mutex);
  return m_texts[Index(key)];
}

int CConfigInfo::GetNumber(ConfigKey key) const {
  std::lock_guard lock(m_mutex);
  return m_numbers[Index(key)];
}

bool CConfigInfo::WasCut(ConfigKey key) const {
  std::lock_guard lock(m_mutex);
  return m_cut[Index(key)];
}

// Cuts at the first NUL, since WriteOne passes the text as a C string that would end there anyway,
// then to width - 1 as a read would. Number keys have width 0 and are not cut.
void CConfigInfo::SetText(ConfigKey key, const std::wstring& value) {
  const KeySpec& spec = Spec(key);
  std::lock_guard lock(m_mutex);
  std::wstring& member = m_texts[Index(key)];
  member = value.substr(0, value.find(L'\0'));
  if (spec.width > 0 && member.size() > spec.width - 1) member.resize(spec.width - 1);
}

void CConfigInfo::SetNumber(ConfigKey key, int value) {
  std::lock_guard lock(m_mutex);
  m_numbers[Index(key)] = value;
}

// The swap leaves the member empty before the write, so the key is written back empty under its
// rule. Holding the lock keeps other callers from seeing the value between the read and the
// emptying.
std::wstring CConfigInfo::TakeText(ConfigKey key) {
  std::lock_guard lock(m_mutex);
  std::wstring value;
  value.swap(m_texts[Index(key)]);
  WriteOne(key);
  return value;
}

CConfigInstance::CConfigInstance(Location location, const wchar_t* fileName)
    : m_location(location), m_fileName(fileName) {}

// The object is built once under m_mutex, so concurrent first uses share one object. The folder is
// chosen by the location and joined directly with the file name.
CConfigInfo& CConfigInstance::Get() {
  std::lock_guard lock(m_mutex);
  if (!m_config) {
    const std::wstring folder = m_location == Location::ExecutableFolder ? GetModuleDir() : GetAppDataPath();
    m_config = std::make_unique<CConfigInfo>(folder + m_fileName);
  }
  return *m_config;
}

// Destroys the object, so a reference returned by an earlier Get must not be used afterwards.
void CConfigInstance::ResetForTesting() {
  std::lock_guard lock(m_mutex);
  m_config.reset();
}

// Both Set.ini objects share a file name but live in different folders, so each is loaded and
// saved on its own.
CConfigInstance g_programConfig(CConfigInstance::Location::ExecutableFolder, L"Set.ini");
CConfigInstance g_userConfig(CConfigInstance::Location::UserDataFolder, L"Set.ini");
CConfigInstance g_pushServiceConfig(CConfigInstance::Location::ExecutableFolder, L"PushServiceSet.ini");

// Builds the per-user object on first use, and empties its UrlProtocolInfo in memory and in the
// file.
std::wstring TakeUrlProtocolInfo() { return g_userConfig->TakeText(ConfigKey::UrlProtocolInfo); }

void CAppCfgMap::Set(const std::wstring& key, const std::wstring& value) {
  std::lock_guard lock(m_mutex);
  m_map[key] = value;
}

bool CAppCfgMap::Get(const std::wstring& key, std::wstring& value) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_map.find(key);
  if (it == m_map.end()) return false;
  value = it->second;
  return true;
}

std::map<std::wstring, std::wstring> CAppCfgMap::Snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_map;
}

void CAppCfgMap::Clear() {
  std::lock_guard lock(m_mutex);
  m_map.clear();
}

CAppCfgMap g_mapAppCfg;

void LoadAppCfg() {
  std::string content;
  if (!win32::ReadTextFile(GetModuleDir() + L"app.cfg", content)) return;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view raw(content.data() + start, end - start);
    // Moves past the line feed; after a last line without one, start equals the size and the loop
    // ends.
    start = end + 1;
    // The line is handed on as a C string, so it ends at a NUL.
    if (const auto nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
    std::wstring line;
    for (wchar_t c : win32::AnsiToWide(raw)) {
      if (c != L' ' && c != L'"' && c != L',') line.push_back(c);
    }
    const auto colon = line.find(L':');
    if (colon == std::wstring::npos) continue;
    g_mapAppCfg.Set(line.substr(0, colon), line.substr(colon + 1));
  }
}
