// Shared by the benchmarks that report a goal's ratio against its floor or
// peer measured in turns in the same run.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace bench_ratio {

// The processor time the process has used, in milliseconds: on a machine
// busy with other work the wall clock also counts the time spent waiting for
// a processor, which the two sides of a ratio do not meet alike.
inline double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The median of the turns' figures; 0 when there are none.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace bench_ratio
