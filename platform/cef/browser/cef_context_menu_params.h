/*
 * Carries what was reported about a context-menu request, read-only once built, and hands its type
 * flags and addresses out through a ref-counted wrapper.
 */
#pragma once
// Where a context menu was asked for.
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

struct CefContextMenuInfo {
  int x = 0;
  int y = 0;
  // A bit set, returned unchanged by GetTypeFlags.
  int typeFlags = 0;  // cef_context_menu_type_flags_t
  CefString linkUrl;
  CefString pageUrl;
  bool editable = false;
};

class CefContextMenuParams : public CefBaseRefCounted {
 public:
  explicit CefContextMenuParams(CefContextMenuInfo info) : info_(std::move(info)) {}
  int GetTypeFlags() const { return info_.typeFlags; }
  CefString GetLinkUrl() const { return info_.linkUrl; }
  CefString GetPageUrl() const { return info_.pageUrl; }

 private:
  CefContextMenuInfo info_;
  IMPLEMENT_REFCOUNTING(CefContextMenuParams);
};
