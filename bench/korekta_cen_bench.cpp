// The sales page's price correction over 1,000,000 goods on DBF storage, as
// the page runs it: the undo journal written and made durable block by
// block, a progress window (without a view) advanced once a record, every
// converted record locked, written and unlocked. Beside it, in turns within
// the same run, the floor: a lock and an unlock per record and nothing else.
// Reports the medians of both and of their ratio ("cpu_ratio": the same over
// processor time, the journal's flushing threads included).
//
//   build/<dir>/bin/korekta_cen_bench   (OPCJE_BENCH_DIR sets the folder; ~110 MB)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "bench/bench_ratio.h"
#include "bench/dbf_bench_util.h"
#include "host/common/work_areas.h"
#include "host/runtime/host.h"
#include "host/tables/company_tables.h"
#include "pages/bookkeeping/korekta_cen.h"

namespace {

constexpr std::uint32_t kGoods = 1000000;

std::filesystem::path dataFolder() {
  static const std::filesystem::path p = bench_dbf::goodsYearFolder("korekta", kGoods);
  return p;
}

void BM_KorektaCenOverLockFloor(benchmark::State& state) {
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  rt::host().set("KatalogDanych", dataFolder().string() + "/");
  const std::string towar = (dataFolder() / "TOWAR.dbf").string();
  std::remove(pages::plikDziennikaKorekty(towar).c_str());
  int fd = ::open(towar.c_str(), O_RDWR);
  using Clock = std::chrono::steady_clock;
  std::vector<double> floorMs, passMs, ratios, cpuRatios;
  bool naBrutto = true;
  for (auto _ : state) {
    const double c0 = bench_ratio::processCpuMs();
    auto t0 = Clock::now();
    if (!bench_dbf::lockEveryRecord(fd, kGoods, tables::Engine::Dbfntx)) {
      state.SkipWithError("lock failed");
      break;
    }
    auto t1 = Clock::now();
    const double c1 = bench_ratio::processCpuMs();
    // Gross and net in turns, so the prices stay about where they were.
    if (auto failed = pages::korygujCeny(naBrutto, [] {})) {
      state.SkipWithError(failed->c_str());
      break;
    }
    auto t2 = Clock::now();
    cpuRatios.push_back((bench_ratio::processCpuMs() - c1) / (c1 - c0));
    naBrutto = !naBrutto;
    floorMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    passMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    ratios.push_back(passMs.back() / floorMs.back());
  }
  ::close(fd);
  common::workAreas().closeAll();
  rt::Host::replace(std::move(saved));
  state.counters["floor_ms"] = bench_ratio::median(floorMs);
  state.counters["pass_ms"] = bench_ratio::median(passMs);
  state.counters["ratio"] = bench_ratio::median(ratios);
  state.counters["cpu_ratio"] = bench_ratio::median(cpuRatios);
}
BENCHMARK(BM_KorektaCenOverLockFloor)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
