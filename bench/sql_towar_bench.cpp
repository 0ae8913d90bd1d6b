// The price-correction pass over TOWAR in SQL storage: the work-area calls a
// page makes for every goods record (ForceRecLock, read, write, RecUnlock,
// Skip), against what SQLite itself needs for the same work row by row (a
// cursor and an UPDATE by key inside one transaction) and as one UPDATE.
//
//   build/<dir>/bin/sql_towar_bench                       # 1,000,000 rows
//   OPCJE_BENCH_ROWS=100000 build/<dir>/bin/sql_towar_bench
//
// With a private PostgreSQL server in the environment (scripts/pg-test-server)
// the work-area pass also runs there over its Unix socket, on
// OPCJE_BENCH_PG_ROWS rows (default: the same number).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/common/work_areas.h"
#include "host/common/xql.h"
#include "host/core/opcje_sql.h"
#include "host/runtime/host.h"
#include "host/tables/sql_table.h"

namespace {

namespace fs = std::filesystem;

long rowsFromEnv(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

const long kRows = rowsFromEnv("OPCJE_BENCH_ROWS", 1000000);

// The TOWAR of 2026 with kRows goods: prices 100.00 ... and rates 0, 8, 23.
void fill(tables::SqlConnection& db, long rows) {
  tables::createSqlCompanyTables(db);
  db.execute("DELETE FROM TOWAR");
  const char* values =
      "INSERT INTO TOWAR (ROKKS, INDEKS, NAZWA, JM, CENA, STAWKAVAT) SELECT 2026, 'T' || i, "
      "'Towar numer ' || i, 'szt', 100 + i % 1000, CASE i % 3 WHEN 0 THEN 0 WHEN 1 THEN 8 ELSE 23 "
      "END FROM ";
  if (db.kind() == tables::SqlKind::Sqlite) {
    db.execute(
        std::string(
            "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < $1) ") +
            values + "s",
        {rt::Value(rows)});
  } else {
    db.execute(std::string(values) + "generate_series(0, $1::int - 1) AS i", {rt::Value(rows)});
  }
  db.execute("ANALYZE");
}

const std::string& sqliteFile() {
  static std::string file = [] {
    fs::path dir = fs::temp_directory_path() / ("opcje-sql-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string f = (dir / "firma.db").string();
    tables::SqlSettings s;
    s.file = f;
    s.create = true;
    fill(*tables::SqlConnection::open(s), kRows);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("opcje-sql-bench-" + std::to_string(::getpid())),
                     ec);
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

// SQLite's own row-by-row floor: a cursor plus an UPDATE by key, one transaction.
void BM_SqliteRowByRowFloor(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(sqliteFile().c_str(), &db);
  sqliteExec(db, "PRAGMA journal_mode=WAL");
  sqliteExec(db, "PRAGMA synchronous=NORMAL");
  sqlite3_stmt* cursor = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT NR_REK, CENA, STAWKAVAT FROM TOWAR WHERE ROKKS = 2026 ORDER BY NR_REK",
                     -1, &cursor, nullptr);
  sqlite3_prepare_v2(db, "UPDATE TOWAR SET CENA = ?1 WHERE NR_REK = ?2", -1, &update, nullptr);
  bool toGross = true;
  for (auto _ : state) {
    sqliteExec(db, "BEGIN IMMEDIATE");
    while (sqlite3_step(cursor) == SQLITE_ROW) {
      double rate = sqlite3_column_double(cursor, 2);
      if (rate <= 0) continue;
      double price =
          std::round(corrected(sqlite3_column_double(cursor, 1), rate, toGross) * 100) / 100;
      sqlite3_bind_double(update, 1, price);
      sqlite3_bind_int64(update, 2, sqlite3_column_int64(cursor, 0));
      sqlite3_step(update);
      sqlite3_reset(update);
    }
    sqlite3_reset(cursor);
    sqliteExec(db, "COMMIT");
    toGross = !toGross;
  }
  sqlite3_finalize(cursor);
  sqlite3_finalize(update);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteRowByRowFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteOneUpdate(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(sqliteFile().c_str(), &db);
  sqliteExec(db, "PRAGMA journal_mode=WAL");
  sqliteExec(db, "PRAGMA synchronous=NORMAL");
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

// The pass as the sales page makes it, through the work-area functions.
void workAreaPass(benchmark::State& state, std::shared_ptr<core::OpcjeSQL> options, long rows) {
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  rt::host().set("RokKsiegowy", 2026);
  common::sqlStorage().use(std::move(options));
  bool toGross = true;
  for (auto _ : state) {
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
    toGross = !toGross;
  }
  common::workAreas().closeAll();
  common::sqlStorage().use(nullptr);
  rt::Host::replace(std::move(saved));
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SqliteWorkAreaPass(benchmark::State& state) {
  auto o = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
  o->cRodzaj = "sqlite";
  o->cPlikSQLite = sqliteFile();
  workAreaPass(state, o, kRows);
}
BENCHMARK(BM_SqliteWorkAreaPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostgresWorkAreaPass(benchmark::State& state) {
  if (!std::getenv("OPCJE_TEST_PG")) {
    state.SkipWithError("no PostgreSQL server in the environment (scripts/pg-test-server start)");
    return;
  }
  long rows = rowsFromEnv("OPCJE_BENCH_PG_ROWS", kRows);
  auto o = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
  o->cRodzaj = "postgresql";
  o->cSerwer = std::getenv("PGHOST") ? std::getenv("PGHOST") : "localhost";
  o->nPort = std::atoi(std::getenv("PGPORT") ? std::getenv("PGPORT") : "5432");
  o->cBaza = std::getenv("PGDATABASE") ? std::getenv("PGDATABASE") : "";
  o->cUzytkownik = std::getenv("PGUSER") ? std::getenv("PGUSER") : "";
  {
    auto saved = rt::Host::replace(std::make_unique<rt::Host>());
    fill(*tables::SqlConnection::open(common::SqlStorage::settingsFrom(*o)), rows);
    rt::Host::replace(std::move(saved));
  }
  workAreaPass(state, o, rows);
}
BENCHMARK(BM_PostgresWorkAreaPass)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
