/*
 * Holds the fixtures shared by the skinned-window tests. SkinArchive registers skin files as
 * resources under archive id 900. When it is destroyed, it cuts the resource tables back to the
 * count they had when it was made. SkinWindow loads a named skin from that archive by default. It
 * records each notification, each life-cycle step and the handle state at its final message, so
 * tests can check them. A SkinArchive must already hold a skin before a SkinWindow that names that
 * skin is created.
 */
#pragma once
// A skinned test window whose skin comes from a test archive, recording what
// the framework tells it.
#include <deque>
#include <string>
#include <vector>

#include "dui/bind_control_ui.h"
#include "dui/window_impl_base.h"
#include "win32/resource.h"

namespace dui_test {

inline constexpr int kArchiveId = 900;

// Skins and images laid over the resources as archive 900 while it lives.
class SkinArchive {
 public:
  // Remembers how many resource tables exist now, so the destructor can truncate back to that
  // count and undo every Add.
  SkinArchive() : m_keep(win32::ResourceTableCount()) {}
  ~SkinArchive() { win32::TruncateResourceTables(m_keep); }
  SkinArchive(const SkinArchive&) = delete;
  SkinArchive& operator=(const SkinArchive&) = delete;

  void Add(const std::wstring& file, std::string bytes) {
    // The resource name is the archive id, a slash and the file, e.g. L"900/Layout.xml".
    m_names.push_back(std::to_wstring(kArchiveId) + L"/" + file);
    m_data.push_back(std::move(bytes));
    m_entries.push_back({L"ZIPRES", 0, m_names.back().c_str(),
                         reinterpret_cast<const unsigned char*>(m_data.back().data()), m_data.back().size()});
    win32::RegisterResources(std::span(&m_entries.back(), 1));
  }

 private:
  std::size_t m_keep;
  // Registered entries point into these names and bytes. Deques keep earlier elements in place on
  // push_back, where a vector could move them and leave those pointers dangling.
  std::deque<std::wstring> m_names;
  std::deque<std::string> m_data;
  std::deque<win32::ResourceEntry> m_entries;
};

class SkinWindow : public dui::WindowImplBase {
 public:
  explicit SkinWindow(std::wstring skinFile, int resourceId = kArchiveId,
                      dui::UILIB_RESOURCETYPE type = dui::UILIB_ZIPRESOURCE)
      : m_skinFile(std::move(skinFile)), m_resourceId(resourceId), m_type(type) {}

  std::vector<std::wstring> notifications;  // "type:sender"
  std::vector<std::wstring> events;         // life-cycle steps in order
  int finalMessages = 0;
  bool hwndNullAtFinal = false;
  // When set, OnClose hides the window and marks the close handled, so the window is not
  // destroyed.
  bool closeOnlyHides = false;
  // Points at the control CreateControl made most recently; it stays null until the skin names a
  // BindContorl.
  dui::CBindContorlUI* bindControl = nullptr;

  void Notify(dui::TNotifyUI& msg) override {
    notifications.push_back(msg.sType + L":" + (msg.pSender ? msg.pSender->GetName() : L""));
    if (msg.sType == L"windowinit") events.push_back(L"windowinit");
    WindowImplBase::Notify(msg);
  }
  void InitWindow() override { events.push_back(L"InitWindow"); }
  dui::CControlUI* CreateControl(const wchar_t* name) override {
    // Only the exact name BindContorl is built here; every other name gets null.
    if (std::wstring_view(name) != L"BindContorl") return nullptr;
    bindControl = new dui::CBindContorlUI;
    return bindControl;
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"SkinWindow"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return m_skinFile; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return m_type; }
  int GetResourceID() const override { return m_resourceId; }

  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    events.push_back(L"OnClose");
    if (closeOnlyHides) ShowWindow(false);
    // An unhandled close goes on to the base behaviour, which destroys the window in the tests
    // that leave this flag false.
    bHandled = closeOnlyHides ? win32::TRUE_ : win32::FALSE_;
    return 0;
  }
  win32::LRESULT OnDestroy(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    events.push_back(L"OnDestroy");
    bHandled = win32::FALSE_;
    return 0;
  }
  void OnFinalMessage(win32::HWND hWnd) override {
    WindowImplBase::OnFinalMessage(hWnd);
    ++finalMessages;
    // Read after the base call, so it records whether the base has already cleared the handle by
    // then.
    hwndNullAtFinal = GetHWND() == nullptr;
    events.push_back(L"OnFinalMessage");
  }

 private:
  std::wstring m_skinFile;
  int m_resourceId;
  dui::UILIB_RESOURCETYPE m_type;
};

}  // namespace dui_test
