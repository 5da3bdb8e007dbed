#pragma once
// The median the benchmarks report: the middle value, the upper one of an
// even count; NaN for none, so an empty sample shows instead of reading past
// the end.
#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
