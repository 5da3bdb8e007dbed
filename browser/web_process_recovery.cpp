/*
 * Picks a reload or the error page for a browser whose web process ended, and names termination
 * statuses for the log.
 */
#include "browser/web_process_recovery.h"

PageRecovery CWebProcessRecovery::ProcessEnded(int browserId, cef_termination_status_t status,
                                               std::chrono::milliseconds now) {
  std::vector<std::chrono::milliseconds>& ends = m_ends[browserId];
  // Old ends drop before the new one counts. Ends at 0 s and then 70 s leave one, a reload; 0 s
  // and then 30 s leave two, the error page.
  std::erase_if(ends, [now](std::chrono::milliseconds end) { return now - end >= kWindow; });
  ends.push_back(now);
  if (status == TS_PROCESS_OOM || ends.size() >= kEndsForErrorPage) return PageRecovery::kErrorPage;
  return PageRecovery::kReload;
}

std::string_view TerminationReasonText(cef_termination_status_t status) {
  switch (status) {
    case TS_ABNORMAL_TERMINATION:
      return "exited abnormally";
    case TS_PROCESS_WAS_KILLED:
      return "ended by the client";
    case TS_PROCESS_CRASHED:
      return "crashed";
    case TS_PROCESS_OOM:
      return "exceeded the memory limit";
  }
  return "ended";
}
