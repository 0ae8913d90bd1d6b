// Speed of the number helpers that run once per record when a page corrects
// every price of the goods table (Zaokraglij) or the options are written
// (StrTrim, Val).
#include <benchmark/benchmark.h>

#include <vector>

#include "host/common/text.h"

namespace {

std::vector<double> prices() {
  std::vector<double> out;
  for (int i = 0; i < 1000; ++i) out.push_back(i * 1.2345 + 0.005);
  return out;
}

void BM_Zaokraglij(benchmark::State& state) {
  const std::vector<double> p = prices();
  for (auto _ : state) {
    for (double d : p) benchmark::DoNotOptimize(common::Zaokraglij(d * (1 - 100.0 / 123), 2));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(p.size()));
}
BENCHMARK(BM_Zaokraglij);

void BM_StrTrimThenVal(benchmark::State& state) {
  const std::vector<double> p = prices();
  for (auto _ : state) {
    for (double d : p) benchmark::DoNotOptimize(common::Val(common::StrTrim(d)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(p.size()));
}
BENCHMARK(BM_StrTrimThenVal);

}  // namespace

BENCHMARK_MAIN();
