#pragma once
// Figures of several rounds are reported as their median.

#include <algorithm>
#include <vector>

namespace ostrel::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace ostrel::bench
