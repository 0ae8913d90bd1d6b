// The price correction of the sales page over 1,000,000 goods: for each record
// lock, read CENA and STAWKAVAT, write CENA, unlock, skip. Beside it, in the
// same run, the floor (a lock and an unlock per record and nothing else) and
// shapelib's lockless read-and-write loop over the same file, and the pass
// against the floor in turns (BM_PriceCorrectionOverFloor, the ratio).
//
//   build/<dir>/bin/dbf_price_bench   (OPCJE_BENCH_DIR sets the folder; ~110 MB)
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/dbf_bench_util.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"

namespace {

constexpr std::uint32_t kGoods = 1000000;

const std::filesystem::path& goodsFile() {
  static const std::filesystem::path p = [] {
    auto file = bench_dbf::benchFolder() / "TOWAR.dbf";
    bench_dbf::makeGoodsTable(file, kGoods, 5);
    return file;
  }();
  return p;
}

// One price-correction pass: lock, read CENA and STAWKAVAT, write CENA,
// unlock, for every record; the direction alternates so prices stay in range.
std::uint32_t pricePass(tables::DbfTable& t, int cena, int vat, bool toGross) {
  std::uint32_t n = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    t.forceLockRecord();
    double price = t.get(cena).asNumber();
    double code = t.get(vat).asNumber();
    if (code > 0) {
      price = toGross ? price * 1.23 : price - std::round(price * (1 - 100.0 / 123.0) * 100) / 100;
    }
    t.put(cena, price);
    t.unlockRecord();
    ++n;
  }
  return n;
}

void BM_PriceCorrectionPass(benchmark::State& state) {
  auto t = tables::DbfTable::open(goodsFile(), tables::Engine::Dbfntx);
  const int cena = t->requireField("CENA"), vat = t->requireField("STAWKAVAT");
  bool toGross = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pricePass(*t, cena, vat, toGross));
    toGross = !toGross;
  }
  state.SetItemsProcessed(state.iterations() * kGoods);
}

// The floor: a lock and an unlock of every record's byte, nothing else.
void lockFloorPass(int fd) {
  if (!bench_dbf::lockEveryRecord(fd, kGoods, tables::Engine::Dbfntx)) std::abort();
}

void BM_LockUnlockFloor(benchmark::State& state) {
  int fd = ::open(goodsFile().c_str(), O_RDWR);
  for (auto _ : state) lockFloorPass(fd);
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kGoods);
}

// The goal's figure: the pass against the floor, the two taking turns so that
// both meet the same load on a shared machine; "ratio" is the median over the
// turns of the pass's time over the floor's in that turn, "cpu_ratio" the same
// over processor time.
void BM_PriceCorrectionOverFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto t = tables::DbfTable::open(goodsFile(), tables::Engine::Dbfntx);
  const int cena = t->requireField("CENA"), vat = t->requireField("STAWKAVAT");
  int fd = ::open(goodsFile().c_str(), O_RDWR);
  std::vector<double> floorMs, passMs, ratios, cpuRatios;
  bool toGross = true;
  for (auto _ : state) {
    const double c0 = bench_ratio::processCpuMs();
    auto t0 = Clock::now();
    lockFloorPass(fd);
    auto t1 = Clock::now();
    const double c1 = bench_ratio::processCpuMs();
    benchmark::DoNotOptimize(pricePass(*t, cena, vat, toGross));
    auto t2 = Clock::now();
    const double c2 = bench_ratio::processCpuMs();
    cpuRatios.push_back((c2 - c1) / (c1 - c0));
    toGross = !toGross;
    floorMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    passMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    ratios.push_back(passMs.back() / floorMs.back());
  }
  ::close(fd);
  state.counters["floor_ms"] = bench_ratio::median(floorMs);
  state.counters["pass_ms"] = bench_ratio::median(passMs);
  state.counters["ratio"] = bench_ratio::median(ratios);
  state.counters["cpu_ratio"] = bench_ratio::median(cpuRatios);
}

void BM_ShapelibLocklessLoop(benchmark::State& state) {
  const auto& shp = bench_dbf::Shapelib::get();
  if (!shp) {
    state.SkipWithError("shapelib (libshp) is not installed");
    return;
  }
  bool up = true;
  for (auto _ : state) {
    DBFHandle h = shp.open(goodsFile().c_str(), "rb+");
    const int cena = shp.fieldIndex(h, "CENA");
    const int n = shp.recordCount(h);
    for (int i = 0; i < n; ++i) {
      double price = shp.readDouble(h, i, cena);
      shp.writeDouble(h, i, cena, up ? price * 1.23 : price / 1.23);
    }
    shp.close(h);
    up = !up;
  }
  state.SetItemsProcessed(state.iterations() * kGoods);
}

BENCHMARK(BM_LockUnlockFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PriceCorrectionPass)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ShapelibLocklessLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriceCorrectionOverFloor)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
