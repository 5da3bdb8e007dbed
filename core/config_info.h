#pragma once
// The program's settings files (Set.ini): one beside the executable with the
// shipped settings, one in the per-user data folder with per-user state.
// Every key of the format is held by CConfigInfo and loaded or saved at once;
// single per-user values are written with SaveKey so that a copy that was not
// reloaded never writes stale values of other keys back. Every setting the
// program reads goes through this table, so each key's section, name and
// width are written down once.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

enum class ConfigKey {
  MainSiteIp,
  MainSitePort,
  PNServerIp,
  PNServerSendRetUrl,
  PNServerPort,
  UpdateSiteIp,
  UpdateSitePort,
  MainSiteUrl,
  UpdateSiteUrl,
  ResourceUpdateSiteUrl,
  InterceptAddressUrl,
  UploadLogfileAndDmpSiteUrl,
  WindowWidth,
  WindowHeight,
  CloseToTray,
  JsShowPage,
  ShowDevTool,
  TestTimeout,
  UAECSiteUrl,
  UsefPaaSAlg,
  UkeyType,
  PushMsgIp,
  PushMsgPort,
  PreViewFileName,
  PreViewFileNames,
  Language,
  MutexPid,
  GmSSL,
  PCResourceVersion,
  NewPatchFileNames,
  NewSetupFileName,
  BelongSystem,
  CZPrinter,
  UrlProtocolInfo,
  // Settings of the shipped file that stand in for values a build would
  // otherwise carry (trusted CAs, the package verification key, the pages'
  // HMAC key, more origins for the script objects). Loaded like the others,
  // never saved, so a per-user file never gets them.
  CaBundle,
  PackageRsaModulus,
  PackageRsaExponent,
  ScriptBridgeHmacKey,  // a secret: its value is never logged
  ScriptBridgeAllowedOrigins,
  // The value of the cookie the start-up report to the update service
  // carries; a shared secret of the deployment, never logged.
  UpdateWhitelistCookie,
  // The USB-key signing library's settings: the PKCS#11 module, the PIN
  // prompt program and the token's SM2 signing mechanism (a number).
  SigningModulePath,
  SigningPinEntry,
  SigningSm2Mechanism,
  // The font the printing code draws texts in when a job names none (the
  // envelope, a voucher without a font size): a font description such as
  // "WenQuanYi Micro Hei 12"; empty for the built-in one.
  PrinterDefaultFont,
  // What a preview download may open with the desktop's program for its
  // type: file name extensions joined by "|"; empty for the built-in list.
  PreviewOpenTypes,
  // The deployment's entries of the resource filter's bypass list (a token
  // and four outside origins); empty for the built-in values.
  ResourceFilterToken,
  ResourceFilterProtectOrigin,
  ResourceFilterStorageOrigin1,
  ResourceFilterStorageOrigin2,
  ResourceFilterDownloadOrigin,
  // The bound on the total size of the daily log's backups, in megabytes
  // (the oldest go first); 0 keeps them all.
  LogBackupLimitMb,
  // The most a download of the client's own (an installer, a patch, the
  // offline package, a file to print) may bring, in MiB; 0 (absent) stands
  // for the built-in cap (http_session_settings.h).
  MaxDownloadMb,
  Count
};

class CConfigInfo {
 public:
  explicit CConfigInfo(std::wstring path);
  virtual ~CConfigInfo();
  CConfigInfo(const CConfigInfo&) = delete;
  CConfigInfo& operator=(const CConfigInfo&) = delete;

  // Reads every key in the file's load order; a missing file or key reads as
  // its default, and so does every key of a file that is refused (not a
  // regular file, or over the profile files' size bound), which is logged.
  // Always 1.
  int Load();
  // Loads only when the file may have changed since the last load: its
  // size, modification time (to the nanosecond) or identity differ, or it
  // was modified too recently for the time to tell a later change. For a
  // file read again and again (the loading window's tick). True when it
  // loaded.
  bool LoadIfChanged();
  // Writes every member that passes its save rule, in the save order. 1 on
  // success, 0 when a write failed.
  int Save();
  // Writes one member under its save rule (and nothing else). 1 on success or
  // when the rule skips it, 0 when the write failed.
  int SaveKey(ConfigKey key);

  std::wstring GetText(ConfigKey key) const;
  int GetNumber(ConfigKey key) const;
  // The file held more of the text than its width keeps at the last load, so
  // the text's end is not the value's end.
  bool WasCut(ConfigKey key) const;
  // A text longer than the key's width - 1 is cut, as a read would cut it.
  void SetText(ConfigKey key, const std::wstring& value);
  void SetNumber(ConfigKey key, int value);

  const std::wstring& GetPath() const { return m_strPath; }

  // Hands out the protocol-launch argument held in memory once: returns it,
  // empties it and writes the key back empty.
  std::wstring TakeText(ConfigKey key);

 private:
  // What tells one state of the file from another without reading it.
  struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long seconds = 0;
    long long nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };

  static std::optional<FileStamp> StampOf(const std::wstring& path);  // none for no file
  bool WriteOne(ConfigKey key) const;                                 // caller holds m_mutex
  void LoadFile(const std::optional<FileStamp>& stamp);               // caller holds m_mutex
  // Notes the outcome of a read of the file at `path` for the whole process
  // (the settings objects of one file are many, some made for one look-up):
  // true when a refusal is new, the path having been read or refused in
  // another state (`stamp`) before, or not looked at yet.
  static bool IsNewRefusal(const std::wstring& path, const std::optional<FileStamp>& stamp, bool refused);

  const std::wstring m_strPath;
  mutable std::recursive_mutex m_mutex;
  std::array<std::wstring, static_cast<std::size_t>(ConfigKey::Count)> m_texts;
  std::array<int, static_cast<std::size_t>(ConfigKey::Count)> m_numbers{};
  std::array<bool, static_cast<std::size_t>(ConfigKey::Count)> m_cut{};
  std::optional<FileStamp> m_loaded;  // the file the last load read, when known
};

// A process-wide settings object, built at its first use (so that the folder
// it names is computed after the process has set its environment up) and
// living until the process ends.
class CConfigInstance {
 public:
  enum class Location { ExecutableFolder, UserDataFolder };
  CConfigInstance(Location location, const wchar_t* fileName);
  CConfigInfo* operator->() { return &Get(); }
  CConfigInfo& operator*() { return Get(); }
  CConfigInfo& Get();
  // Rebuilds the object at its next use (tests that move the folders).
  void ResetForTesting();

 private:
  const Location m_location;
  const wchar_t* const m_fileName;
  std::mutex m_mutex;
  std::unique_ptr<CConfigInfo> m_config;
};

extern CConfigInstance g_programConfig;      // Set.ini beside the executable; never saved
extern CConfigInstance g_userConfig;         // Set.ini in the per-user data folder
extern CConfigInstance g_pushServiceConfig;  // PushServiceSet.ini; built only

// The protocol-launch argument of the per-user settings, handed out once.
std::wstring TakeUrlProtocolInfo();

// app.cfg beside the executable, as key/value pairs.
class CAppCfgMap {
 public:
  void Set(const std::wstring& key, const std::wstring& value);
  bool Get(const std::wstring& key, std::wstring& value) const;
  std::map<std::wstring, std::wstring> Snapshot() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::map<std::wstring, std::wstring> m_map;
};

extern CAppCfgMap g_mapAppCfg;

// Reads app.cfg from the executable's folder into g_mapAppCfg; a missing file
// leaves the map as it is.
void LoadAppCfg();
