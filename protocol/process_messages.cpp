/*
 * Routes a downward message to its executor: the name picks one of three routes, which opens only
 * for that name's own action word; otherwise kNone.
 */
#include "protocol/process_messages.h"

namespace process_messages {

DownwardRoute RouteDownwardMessage(std::string_view name, std::string_view action) {
  if (name == kFromBrowser) {
    return action == kExecuteNopCallback ? DownwardRoute::kNopCallback : DownwardRoute::kNone;
  }
  if (name == kFromBrowserISign) {
    return action == kExecuteISignCallback ? DownwardRoute::kISignCallback : DownwardRoute::kNone;
  }
  if (name == kFromBrowserQnApp) {
    return action == kExecuteQnAppCallback ? DownwardRoute::kQnAppCallback : DownwardRoute::kNone;
  }
  // Upward names and unknown names reach no executor.
  return DownwardRoute::kNone;
}

}  // namespace process_messages
