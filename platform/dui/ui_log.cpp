/*
 * Routes messages to a replaceable sink or to standard error. The sink runs while the mutex is
 * held, so it must not call Log or SetLogSink.
 */
#include "dui/ui_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace dui {
namespace {

std::mutex g_mutex;
LogSink g_sink;

}  // namespace

void SetLogSink(LogSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

void Log(std::wstring_view text) {
  std::lock_guard lock(g_mutex);
  if (g_sink) {
    g_sink(text);
    return;
  }
  std::fprintf(stderr, "dui: %ls\n", std::wstring(text).c_str());
}

}  // namespace dui
