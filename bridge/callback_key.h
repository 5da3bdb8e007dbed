#pragma once
// The key under which a renderer keeps a page's pending callback until the
// reply with the same key arrives: a function's own name, or a TimestampKey
// for functions whose calls may be pending several at a time.
#include <atomic>
#include <functional>
#include <string>

using CallbackKey = std::wstring;

// Issues TimestampKeys: the current time as milliseconds since 1970 in
// decimal text. Two calls within one millisecond must not share a key (the
// second would replace the first's callback), so a key is never issued twice
// by one source: when the clock has not moved past the last key, the next
// millisecond is taken. Safe to use from any thread.
class TimestampKeySource {
 public:
  using Clock = std::function<long long()>;  // milliseconds since 1970

  TimestampKeySource();  // the system clock
  explicit TimestampKeySource(Clock clock);

  std::string Next();

 private:
  Clock m_clock;
  std::atomic<long long> m_last{0};
};

// A fresh TimestampKey from the process's one source.
std::string MakeTimestampKey();
