#pragma once
// The management queries of the connected USB key: its CSP name and its
// certificate's common name. The vendors' management interface answers
// neither, so both are the empty text; the pages then show that no name is
// known. One object per query.
#include <string>

class CUkeyManageUitily {
 public:
  std::wstring GetUkeyCSPName() const { return {}; }
  std::wstring GetUkeyCN() const { return {}; }
};
