#pragma once
// The record the signing operations work on: one signing library instance
// and the last certificate condition a page selected with. Used by one
// thread at a time; its owner decides which (the main window's page jobs,
// or the synchronous road under its own lock).
#include <string>

#include "isign/ci_sign_wrap.h"

struct CiSignHolder {
  CiSignWrap wrap;
  std::wstring subjectDn = L"|";
  std::wstring issuerDn = L"|";
  std::wstring serialNumber = L"|";
};
