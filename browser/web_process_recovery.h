#pragma once
// What a browser does when its page's web process ends, as a browser does
// it: the page is loaded again once; a page whose process ends again soon
// after (twice within kWindow) would only loop, so it gets the client's
// error page instead, and so does a page that used more memory than its
// process may (loading it again would use as much). Counted per browser;
// the caller says the time, so tests move it by hand. TID_UI.
#include <chrono>
#include <map>
#include <string_view>
#include <vector>

#include "cef/cef_types.h"

enum class PageRecovery { kReload, kErrorPage };

class CWebProcessRecovery {
 public:
  static constexpr std::chrono::milliseconds kWindow{60'000};
  // Ends within kWindow that show the error page instead of a reload.
  static constexpr std::size_t kEndsForErrorPage = 2;

  // Records that browser `browserId`'s web process ended with `status` at
  // `now` (a monotonic clock) and says what its page does.
  PageRecovery ProcessEnded(int browserId, cef_termination_status_t status, std::chrono::milliseconds now);
  // The browser closed: its count goes.
  void Forget(int browserId) { m_ends.erase(browserId); }

 private:
  // Per browser, the times of its process's ends within the last kWindow.
  std::map<int, std::vector<std::chrono::milliseconds>> m_ends;
};

// The reason as the log writes it: "crashed", "exceeded the memory limit",
// "ended by the client", "exited abnormally".
std::string_view TerminationReasonText(cef_termination_status_t status);
