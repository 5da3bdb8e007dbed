#pragma once
// The record the signing operations work on: one signing library instance
// and the last certificate condition a page selected with. Used by one
// thread at a time; its owner decides which (the main window's page jobs,
// or the synchronous road under its own lock).
#include <string>
#include <utility>

#include "isign/ci_sign_wrap.h"

struct CiSignHolder {
  // The library's settings as start-up set them, or these.
  CiSignHolder() = default;
  explicit CiSignHolder(isign::Settings settings) : wrap(std::move(settings)) {}

  CiSignWrap wrap;
  std::wstring subjectDn = L"|";
  std::wstring issuerDn = L"|";
  std::wstring serialNumber = L"|";
};
