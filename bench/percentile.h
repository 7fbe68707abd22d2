// The benchmarks' one statistic: the value at fraction p of the sorted
// measurements (0.5 the median, 1 the largest).
#pragma once

#include <algorithm>
#include <vector>

inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}
