// The price-correction pass over TOWAR in SQL storage: the work-area calls a
// page makes for every goods record (ForceRecLock, read, write, RecUnlock,
// Skip), against what SQLite itself needs for the same work row by row (a
// cursor and an UPDATE by key inside one transaction) and as one UPDATE.
//
//   build/<dir>/bin/sql_towar_bench                       # 1,000,000 rows
//   OPCJE_BENCH_ROWS=100000 build/<dir>/bin/sql_towar_bench
//   OPCJE_BENCH_DIR=/dev/shm build/<dir>/bin/sql_towar_bench   # no disk delays
//
// With a private PostgreSQL server in the environment (scripts/pg-test-server)
// the work-area pass also runs there over its Unix socket, on
// OPCJE_BENCH_PG_ROWS rows (default: the same number), and so does the sales
// page's price correction beside a plain libpq loop in pipeline mode
// (BM_PostgresKorektaOverPipelinedFloor; bench/run-sql-korekta-bench runs it
// in several processes).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_env.h"
#include "bench/bench_ratio.h"
#include "host/common/work_areas.h"
#include "host/common/xql.h"
#include "host/core/opcje_sql.h"
#include "host/foundation/funkcje_magazynu.h"
#include "host/runtime/host.h"
#include "host/tables/sql_table.h"
#include "pages/bookkeeping/korekta_cen.h"

namespace {

namespace fs = std::filesystem;

using bench_env::rowsFromEnv;

const long kRows = rowsFromEnv("OPCJE_BENCH_ROWS", 1000000);

// The TOWAR of 2026 with kRows goods: prices 100.00 ... and rates 0, 8, 23
// (percent); with `rateCodes` the rate codes of the goods table instead,
// every one of them and 0 for goods without a rate.
void fill(tables::SqlConnection& db, long rows, bool rateCodes = false) {
  tables::createSqlCompanyTables(db);
  db.execute("DELETE FROM TOWAR");
  const std::string values =
      std::string(
          "INSERT INTO TOWAR (ROKKS, INDEKS, NAZWA, JM, CENA, STAWKAVAT) SELECT 2026, 'T' "
          "|| i, 'Towar numer ' || i, 'szt', 100 + i % 1000, ") +
      (rateCodes ? "i % 7" : "CASE i % 3 WHEN 0 THEN 0 WHEN 1 THEN 8 ELSE 23 END") + " FROM ";
  if (db.kind() == tables::SqlKind::Sqlite) {
    db.execute("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < $1) " +
                   values + "s",
               {rt::Value(rows)});
  } else {
    db.execute(values + "generate_series(0, $1::int - 1) AS i", {rt::Value(rows)});
  }
  db.execute("ANALYZE");
}

// The folder of the benchmark's SQLite file: OPCJE_BENCH_DIR (a memory file
// system such as /dev/shm takes the disk's own delays out), or the temporary
// folder.
fs::path benchDir() {
  return bench_env::processFolder("opcje-sql-bench-");
}

const std::string& sqliteFile() {
  static std::string file = [] {
    fs::path dir = benchDir();
    fs::create_directories(dir);
    std::string f = (dir / "firma.db").string();
    tables::SqlSettings s;
    s.file = f;
    s.create = true;
    fill(*tables::SqlConnection::open(s), kRows);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(benchDir(), ec);
    });
    return f;
  }();
  return file;
}

// The page's two directions, alternated between iterations so prices stay
// in range.
double corrected(double price, double rate, bool toGross) {
  if (toGross) return price * (1 + rate / 100);
  double vat = std::round(price * (1 - 100 / (100 + rate)) * 100) / 100;
  return price - vat;
}

void sqliteExec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string e = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(e);
  }
}

// A plain SQLite connection to the benchmark's file, journalled as the work
// areas' connections are.
sqlite3* openPlain() {
  sqlite3* db = nullptr;
  sqlite3_open(sqliteFile().c_str(), &db);
  sqliteExec(db, "PRAGMA journal_mode=WAL");
  sqliteExec(db, "PRAGMA synchronous=NORMAL");
  return db;
}

// SQLite's own row-by-row floor: a cursor plus an UPDATE by key, one transaction.
class SqliteFloor {
 public:
  SqliteFloor() {
    m_db = openPlain();
    sqlite3_prepare_v2(
        m_db, "SELECT NR_REK, CENA, STAWKAVAT FROM TOWAR WHERE ROKKS = 2026 ORDER BY NR_REK", -1,
        &m_cursor, nullptr);
    sqlite3_prepare_v2(m_db, "UPDATE TOWAR SET CENA = ?1 WHERE NR_REK = ?2", -1, &m_update,
                       nullptr);
  }
  ~SqliteFloor() {
    sqlite3_finalize(m_cursor);
    sqlite3_finalize(m_update);
    sqlite3_close(m_db);
  }
  // Out of line, so that a profile can be limited to it
  // (valgrind --tool=callgrind --toggle-collect='*SqliteFloor::pass*').
  [[gnu::noinline]] void pass(bool toGross) {
    sqliteExec(m_db, "BEGIN IMMEDIATE");
    while (sqlite3_step(m_cursor) == SQLITE_ROW) {
      double rate = sqlite3_column_double(m_cursor, 2);
      if (rate <= 0) continue;
      double price =
          std::round(corrected(sqlite3_column_double(m_cursor, 1), rate, toGross) * 100) / 100;
      sqlite3_bind_double(m_update, 1, price);
      sqlite3_bind_int64(m_update, 2, sqlite3_column_int64(m_cursor, 0));
      sqlite3_step(m_update);
      sqlite3_reset(m_update);
    }
    sqlite3_reset(m_cursor);
    sqliteExec(m_db, "COMMIT");
  }

 private:
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_cursor = nullptr;
  sqlite3_stmt* m_update = nullptr;
};

// What SQLite itself needs for the work areas' way of working: blocks of
// 2000 rows read by key, each row updated by key, a commit every 20000
// rows, with none of the work-area bookkeeping.
void BM_SqliteBlocksAndGroups(benchmark::State& state) {
  sqlite3* db = openPlain();
  sqlite3_stmt* block = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT NR_REK, CENA, STAWKAVAT FROM TOWAR WHERE ROKKS = 2026 AND NR_REK >= ?1 "
      "ORDER BY NR_REK LIMIT 2000",
      -1, &block, nullptr);
  sqlite3_prepare_v2(db, "UPDATE TOWAR SET CENA = ?1 WHERE NR_REK = ?2", -1, &update, nullptr);
  bool toGross = true;
  struct Row {
    sqlite3_int64 key;
    double price, rate;
  };
  std::vector<Row> rows;
  for (auto _ : state) {
    sqlite3_int64 from = 0;
    long inGroup = 0;
    sqliteExec(db, "BEGIN IMMEDIATE");
    for (;;) {
      rows.clear();
      sqlite3_bind_int64(block, 1, from);
      while (sqlite3_step(block) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(block, 0), sqlite3_column_double(block, 1),
                        sqlite3_column_double(block, 2)});
      }
      sqlite3_reset(block);
      if (rows.empty()) break;
      for (const Row& r : rows) {
        if (r.rate > 0) {
          sqlite3_bind_double(update, 1,
                              std::round(corrected(r.price, r.rate, toGross) * 100) / 100);
          sqlite3_bind_int64(update, 2, r.key);
          sqlite3_step(update);
          sqlite3_reset(update);
        }
        if (++inGroup == 20000) {
          sqliteExec(db, "COMMIT");
          sqliteExec(db, "BEGIN IMMEDIATE");
          inGroup = 0;
        }
      }
      from = rows.back().key + 1;
    }
    sqliteExec(db, "COMMIT");
    toGross = !toGross;
  }
  sqlite3_finalize(block);
  sqlite3_finalize(update);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteBlocksAndGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteRowByRowFloor(benchmark::State& state) {
  SqliteFloor floor;
  bool toGross = true;
  for (auto _ : state) {
    floor.pass(toGross);
    toGross = !toGross;
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteRowByRowFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteOneUpdate(benchmark::State& state) {
  sqlite3* db = openPlain();
  bool toGross = true;
  for (auto _ : state) {
    sqliteExec(db, toGross ? "UPDATE TOWAR SET CENA = round(CENA * (1 + STAWKAVAT / 100.0), 2) "
                             "WHERE ROKKS = 2026 AND STAWKAVAT > 0"
                           : "UPDATE TOWAR SET CENA = CENA - round(CENA * (1 - 100.0 / (100 + "
                             "STAWKAVAT)), 2) WHERE ROKKS = 2026 AND STAWKAVAT > 0");
    toGross = !toGross;
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteOneUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pass as the sales page makes it, through the work-area functions, on
// a host whose SQL storage is set (profiled alone with
// --toggle-collect='*workAreaOnce*').
[[gnu::noinline]] void workAreaOnce(bool toGross) {
  common::OtworzZbior("TOWAR");
  benchmark::DoNotOptimize(common::RecCount());
  while (!common::Eof()) {
    common::ForceRecLock();
    double rate = common::FieldGet("STAWKAVAT").asNumber();
    if (rate > 0) {
      common::FieldPut("CENA",
                       rt::Value(corrected(common::FieldGet("CENA").asNumber(), rate, toGross)));
    }
    common::RecUnlock();
    common::Skip();
  }
  common::ZamknijZbior();
}

// A host of its own with SQL storage for the life of a benchmark.
class StorageHost {
 public:
  explicit StorageHost(std::shared_ptr<core::OpcjeSQL> options)
      : m_saved(rt::Host::replace(std::make_unique<rt::Host>())) {
    rt::host().set("RokKsiegowy", 2026);
    common::sqlStorage().use(std::move(options));
  }
  ~StorageHost() {
    common::workAreas().closeAll();
    common::sqlStorage().use(nullptr);
    rt::Host::replace(std::move(m_saved));
  }

 private:
  std::unique_ptr<rt::Host> m_saved;
};

std::shared_ptr<core::OpcjeSQL> sqliteOptions() {
  auto o = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
  o->cRodzaj = "sqlite";
  o->cPlikSQLite = sqliteFile();
  return o;
}

void workAreaPass(benchmark::State& state, std::shared_ptr<core::OpcjeSQL> options, long rows) {
  StorageHost storage(std::move(options));
  bool toGross = true;
  for (auto _ : state) {
    workAreaOnce(toGross);
    toGross = !toGross;
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SqliteWorkAreaPass(benchmark::State& state) {
  workAreaPass(state, sqliteOptions(), kRows);
}
BENCHMARK(BM_SqliteWorkAreaPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// The goal's figure: the work-area pass against the floor, the two taking
// turns so that both meet the same load on a shared machine. "ratio" is the
// median over the turns of the pass's time over the floor's in that turn,
// which a burst of load on the machine moves less than the totals;
// "cpu_ratio" is the same over processor time.
void BM_SqliteWorkAreaOverFloor(benchmark::State& state) {
  SqliteFloor floor;
  StorageHost storage(sqliteOptions());
  using Clock = std::chrono::steady_clock;
  std::vector<double> floorMs, passMs, ratios, cpuRatios;
  for (auto _ : state) {
    // The floor adds the tax and the pass takes it off again, so the prices
    // stay the same from one turn to the next.
    const double c0 = bench_ratio::processCpuMs();
    auto t0 = Clock::now();
    floor.pass(true);
    auto t1 = Clock::now();
    const double c1 = bench_ratio::processCpuMs();
    workAreaOnce(false);
    auto t2 = Clock::now();
    const double c2 = bench_ratio::processCpuMs();
    cpuRatios.push_back((c2 - c1) / (c1 - c0));
    floorMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    passMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    ratios.push_back(passMs.back() / floorMs.back());
  }
  state.counters["floor_ms"] = bench_ratio::median(floorMs);
  state.counters["pass_ms"] = bench_ratio::median(passMs);
  state.counters["ratio"] = bench_ratio::median(ratios);
  state.counters["cpu_ratio"] = bench_ratio::median(cpuRatios);
}
BENCHMARK(BM_SqliteWorkAreaOverFloor)->Unit(benchmark::kMillisecond)->Iterations(9);

const long kPgRows = rowsFromEnv("OPCJE_BENCH_PG_ROWS", kRows);

// The private server's settings, with the goods of 2026 (see fill) and a
// company row of that year made afresh; nothing when there is no server.
std::shared_ptr<core::OpcjeSQL> postgresOptions(benchmark::State& state, bool rateCodes = false) {
  if (!std::getenv("OPCJE_TEST_PG")) {
    state.SkipWithError("no PostgreSQL server in the environment (scripts/pg-test-server start)");
    return nullptr;
  }
  auto o = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
  o->cRodzaj = "postgresql";
  o->cSerwer = std::getenv("PGHOST") ? std::getenv("PGHOST") : "localhost";
  o->nPort = std::atoi(std::getenv("PGPORT") ? std::getenv("PGPORT") : "5432");
  o->cBaza = std::getenv("PGDATABASE") ? std::getenv("PGDATABASE") : "";
  o->cUzytkownik = std::getenv("PGUSER") ? std::getenv("PGUSER") : "";
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  {
    auto db = tables::SqlConnection::open(common::SqlStorage::settingsFrom(*o));
    fill(*db, kPgRows, rateCodes);
    db->execute("DELETE FROM FIRMA");
    db->execute("INSERT INTO FIRMA (ROKKS, NAZWA, SP_BRUTTO) VALUES (2026, 'Firma', false)");
  }
  rt::Host::replace(std::move(saved));
  return o;
}

void BM_PostgresWorkAreaPass(benchmark::State& state) {
  if (auto o = postgresOptions(state)) workAreaPass(state, o, kPgRows);
}
BENCHMARK(BM_PostgresWorkAreaPass)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor of the correction on a server: a plain libpq loop that reads the
// goods in one query and updates each converted one by its key with a
// prepared statement in pipeline mode, one transaction for the pass, taking
// in the answers as they come. Rates come by code, as the page takes them.
class PostgresPipelinedFloor {
 public:
  PostgresPipelinedFloor() {
    m_conn = PQconnectdb("");
    if (PQstatus(m_conn) != CONNECTION_OK) fail(PQerrorMessage(m_conn));
    check(PQprepare(m_conn, "u", "UPDATE TOWAR SET CENA = $1 WHERE NR_REK = $2", 2, nullptr),
          PGRES_COMMAND_OK);
  }
  ~PostgresPipelinedFloor() { PQfinish(m_conn); }

  void pass(bool toGross) {
    check(PQexec(m_conn, "BEGIN"), PGRES_COMMAND_OK);
    PGresult* rows = PQexec(m_conn,
                            "SELECT NR_REK, CENA, STAWKAVAT FROM TOWAR WHERE ROKKS = 2026 "
                            "ORDER BY NR_REK");
    if (PQresultStatus(rows) != PGRES_TUPLES_OK) fail(PQresultErrorMessage(rows));
    if (PQenterPipelineMode(m_conn) != 1) fail("no pipeline mode");
    long inFlight = 0;
    bool failed = false;
    char price[32];
    const int n = PQntuples(rows);
    for (int i = 0; i < n; ++i) {
      const double code = std::strtod(PQgetvalue(rows, i, 2), nullptr);
      if (code <= 0) continue;
      const double rate = foundation::FunkcjeMagazynu::stawkaVATwartosc(code);
      std::snprintf(price, sizeof price, "%.2f",
                    corrected(std::strtod(PQgetvalue(rows, i, 1), nullptr), rate, toGross));
      const char* values[2] = {price, PQgetvalue(rows, i, 0)};
      if (PQsendQueryPrepared(m_conn, "u", 2, values, nullptr, nullptr, 0) != 1) {
        fail(PQerrorMessage(m_conn));
      }
      ++inFlight;
      if ((i & 255) == 0) {
        PQconsumeInput(m_conn);
        while (inFlight > 0 && !PQisBusy(m_conn)) take(inFlight, failed);
      }
    }
    PQclear(rows);
    PQpipelineSync(m_conn);
    while (inFlight > 0) take(inFlight, failed);
    PGresult* sync = PQgetResult(m_conn);
    if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC) fail("no end of the pipeline");
    PQclear(sync);
    PQexitPipelineMode(m_conn);
    if (failed) fail("an update was refused");
    check(PQexec(m_conn, "COMMIT"), PGRES_COMMAND_OK);
  }

 private:
  void take(long& inFlight, bool& failed) {
    PGresult* r = PQgetResult(m_conn);
    if (!r) {
      --inFlight;
      return;
    }
    failed = failed || PQresultStatus(r) != PGRES_COMMAND_OK;
    PQclear(r);
  }
  void check(PGresult* r, ExecStatusType wanted) {
    const bool ok = PQresultStatus(r) == wanted;
    std::string e = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) fail(e);
  }
  [[noreturn]] static void fail(const std::string& e) { throw std::runtime_error(e); }
  PGconn* m_conn = nullptr;
};

// The sales page's correction as its save runs it: the company record
// locked, the correction over TOWAR in one transaction with the setting
// SP_BRUTTO written into it, the record let go.
void korektaOnce(bool naBrutto) {
  const int firma = common::OtworzZbior("FIRMA");
  if (!common::RecLock()) throw std::runtime_error("FIRMA is locked");
  auto failed = pages::korygujCeny(naBrutto, [&] {
    common::workAreas().select(firma);
    common::FieldPut("SP_BRUTTO", rt::Value(naBrutto));
    common::workAreas().current().flush();
  });
  common::workAreas().select(firma);
  common::RecUnlock();
  common::ZamknijZbior();
  if (failed) throw std::runtime_error(*failed);
}

// The goal's figure: the correction against the pipelined floor, in turns
// in the same process. The floor adds the tax and the correction takes it
// off, so the prices stay about where they were; the table is vacuumed
// before each side, outside the clock, so that neither meets the other's
// dead rows.
void BM_PostgresKorektaOverPipelinedFloor(benchmark::State& state) {
  auto o = postgresOptions(state, true);
  if (!o) return;
  PostgresPipelinedFloor floor;
  StorageHost storage(o);
  auto vacuum = [&] { common::sqlStorage().connection()->execute("VACUUM ANALYZE TOWAR"); };
  using Clock = std::chrono::steady_clock;
  std::vector<double> floorMs, passMs, ratios;
  for (auto _ : state) {
    state.PauseTiming();
    vacuum();
    state.ResumeTiming();
    auto t0 = Clock::now();
    floor.pass(true);
    auto t1 = Clock::now();
    state.PauseTiming();
    vacuum();
    state.ResumeTiming();
    auto t2 = Clock::now();
    korektaOnce(false);
    auto t3 = Clock::now();
    floorMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    passMs.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    ratios.push_back(passMs.back() / floorMs.back());
  }
  state.counters["floor_ms"] = bench_ratio::median(floorMs);
  state.counters["pass_ms"] = bench_ratio::median(passMs);
  state.counters["ratio"] = bench_ratio::median(ratios);
  state.SetItemsProcessed(state.iterations() * kPgRows);
}
BENCHMARK(BM_PostgresKorektaOverPipelinedFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
