// A scan of a 10,000,000-record documents table for a year no document has:
// the engine's raw-byte locate beside a plain read of the file in large
// page-aligned blocks testing the same bytes, and shapelib's record loop.
// The table keeps the leading fields of ObrotyD (ROK, SYMBOL, NUMER) so the
// file stays about 210 MB.
//
//   build/<dir>/bin/dbf_scan_bench   (OPCJE_BENCH_DIR sets the folder)
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cstring>

#include "bench/dbf_bench_util.h"
#include "host/tables/dbf_table.h"

namespace {

// Times three ways of scanning one generated table for the year 1999, which its rows, dated 2015
// to 2025, never hold, so no scan can stop early at a match. The benchmarks share the file through
// documentsFile(), and each reports kDocuments items per iteration, which makes their rates
// comparable.
constexpr std::uint32_t kDocuments = 10000000;

// The static local builds the table on the first call; later calls return the same path.
const std::filesystem::path& documentsFile() {
  static const std::filesystem::path p = [] {
    auto file = bench_dbf::benchFolder() / "OBROTYD.dbf";
    bench_dbf::makeTable(file, {{"ROK", 'N', 4, 0}, {"SYMBOL", 'C', 4, 0}, {"NUMER", 'C', 12, 0}},
                         kDocuments, [](std::uint32_t i, char* r) {
                           char buf[32];
                           std::snprintf(buf, sizeof buf, "%4u", 2015 + i % 11);
                           // Offsets follow the field widths after the one-byte deletion flag: ROK
                           // at 1, SYMBOL at 5, NUMER at 9, 21 bytes in all.
                           std::memcpy(r + 1, buf, 4);
                           std::memcpy(r + 5, i % 3 ? "FV" : "FZ", 2);
                           std::snprintf(buf, sizeof buf, "%u/%u", i % 100000, 2015 + i % 11);
                           std::memcpy(r + 9, buf, std::strlen(buf));
                         });
    return file;
  }();
  return p;
}

void BM_PlainBlockReadScan(benchmark::State& state) {
  auto t = tables::DbfTable::open(documentsFile(), tables::Engine::Dbfntx);
  const std::size_t hl = t->layout().headerLength, rl = t->layout().recordLength;
  t.reset();
  constexpr std::size_t kBlock = 1 << 20;
  // Whole records only, so none straddles two blocks: 1048576 / 21 gives 49932 records, a read of
  // 1048572 bytes.
  const std::size_t perBlock = kBlock / rl;
  char* buf = static_cast<char*>(std::aligned_alloc(4096, kBlock));
  int fd = ::open(documentsFile().c_str(), O_RDONLY);
  for (auto _ : state) {
    std::size_t found = 0;
    off_t off = static_cast<off_t>(hl);
    while (true) {
      ssize_t got = pread(fd, buf, perBlock * rl, off);
      if (got <= 0) break;
      std::size_t n = static_cast<std::size_t>(got) / rl;
      for (std::size_t i = 0; i < n; ++i) {
        const char* r = buf + i * rl;
        // Skips records flagged deleted, then compares the year as raw text without converting it
        // to a number.
        if (r[0] != '*' && std::memcmp(r + 1, "1999", 4) == 0) ++found;
      }
      // A tail shorter than one record, such as an end-of-file byte, would otherwise leave the
      // offset unmoved and repeat the same read forever.
      if (n == 0) break;
      off += static_cast<off_t>(n * rl);
    }
    benchmark::DoNotOptimize(found);
  }
  ::close(fd);
  std::free(buf);
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_EngineLocateAbsentYear(benchmark::State& state) {
  auto t = tables::DbfTable::open(documentsFile(), tables::Engine::Dbfntx);
  const int rok = t->requireField("ROK");
  for (auto _ : state) {
    // Rewinds before each search, so every iteration begins at the first record.
    t->goTop();
    if (t->locateValue(rok, 1999.0)) state.SkipWithError("found an absent year");
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_ShapelibRecordLoopScan(benchmark::State& state) {
  const auto& shp = bench_dbf::Shapelib::get();
  if (!shp) {
    state.SkipWithError("shapelib (libshp) is not installed");
    return;
  }
  for (auto _ : state) {
    DBFHandle h = shp.open(documentsFile().c_str(), "rb");
    const int rok = shp.fieldIndex(h, "ROK");
    const int n = shp.recordCount(h);
    int found = 0;
    // Each comparison adds 0 or 1, so the loop visits all records and converts each year to an
    // integer.
    for (int i = 0; i < n; ++i) found += shp.readInteger(h, i, rok) == 1999;
    shp.close(h);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

BENCHMARK(BM_PlainBlockReadScan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineLocateAbsentYear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShapelibRecordLoopScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
