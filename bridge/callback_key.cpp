/*
 * Hands out strictly increasing decimal millisecond keys: each Next reads the clock once, then
 * claims the current time or one past the last key through a compare-and-swap.
 */
#include "bridge/callback_key.h"

#include "core/time_text.h"

TimestampKeySource::TimestampKeySource() : TimestampKeySource([] { return std::stoll(GetEpochMillisString()); }) {}

TimestampKeySource::TimestampKeySource(Clock clock) : m_clock(std::move(clock)) {}

std::string TimestampKeySource::Next() {
  const long long now = m_clock();
  long long last = m_last.load();
  long long key = 0;
  do {
    // With the clock at 1000 and last key 1000, the key is 1001; if the swap fails, last is
    // reloaded and the choice is made again.
    key = now > last ? now : last + 1;
  } while (!m_last.compare_exchange_weak(last, key));
  return std::to_string(key);
}

std::string MakeTimestampKey() {
  static TimestampKeySource source;
  return source.Next();
}
