#include "core/client_log.h"

#include <clocale>

#include "core/logger.h"
#include "core/paths.h"

void InitClientLogger() {
  std::setlocale(LC_ALL, "");
  InitLogger(GetAppDataPath(), kClientLogPrefix, LOGDEBUG);
}
