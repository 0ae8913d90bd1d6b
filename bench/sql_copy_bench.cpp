// Moving a company to SQL storage (`opcje do-sql`): the copy of a year whose
// TOWAR holds OPCJE_BENCH_ROWS goods (default 1,000,000), side by side with
// what each engine takes for the same rows by its plain means:
//
//   BM_DoSqlSqlite         copyDbfToSql into a new SQLite file
//   BM_SqlitePlainInserts  the same DBF rows read and put into the same table
//                          by one prepared INSERT in one transaction, SQLite's
//                          own calls only
//   BM_DoSqlPostgres       copyDbfToSql into a new schema of the server
//   BM_PsqlCopy            `psql -c "\copy TOWAR ... FROM file"` of the same
//                          rows, written to a CSV file beforehand (not timed)
//
// The PostgreSQL pair runs with a private server in the environment
// (eval "$(scripts/pg-test-server start)"). Every iteration copies into a new
// file or schema. OPCJE_BENCH_DIR picks the folder for the company and the
// SQLite files (/dev/shm takes the disk out). Figures for several processes:
// bench/run-sql-copy-bench.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_env.h"
#include "host/runtime/host.h"
#include "host/services/sample_company.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/sql_copy.h"
#include "host/tables/sql_table.h"

namespace {

namespace fs = std::filesystem;

using bench_env::rowsFromEnv;

const long kRows = rowsFromEnv("OPCJE_BENCH_ROWS", 1000000);

fs::path benchDir() {
  return bench_env::processFolder("opcje-copy-bench-");
}

// The company with one year, 2026, made once per process.
const fs::path& company() {
  static fs::path root = [] {
    fs::path r = benchDir() / "firma";
    services::makeSampleCompany(r, {{2026}, static_cast<int>(kRows)});
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(benchDir(), ec);
    });
    return r;
  }();
  return root;
}

fs::path towarFile() {
  return tables::findTableFile(company() / "2026", "TOWAR");
}

// The columns of TOWAR as do-sql fills them.
std::vector<std::string> towarColumns() {
  std::vector<std::string> c{tables::kSqlYearColumn};
  auto t = tables::DbfTable::open(towarFile());
  for (const auto& f : t->fields()) c.push_back(f.name);
  return c;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int iteration = 0;

std::string freshSqliteFile() {
  fs::path f = benchDir() / ("kopia-" + std::to_string(++iteration) + ".db");
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-blokady"}) {
    fs::remove(f.string() + suffix, ec);
  }
  return f.string();
}

std::shared_ptr<tables::SqlConnection> openSqlite(const std::string& file) {
  tables::SqlSettings s;
  s.file = file;
  s.create = true;
  return tables::SqlConnection::open(s);
}

void BM_DoSqlSqlite(benchmark::State& state) {
  company();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = openSqlite(freshSqliteFile());
    state.ResumeTiming();
    tables::copyDbfToSql(company(), *db);
  }
  state.counters["rows"] = static_cast<double>(kRows);
}
BENCHMARK(BM_DoSqlSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_SqlitePlainInserts(benchmark::State& state) {
  const std::vector<std::string> columns = towarColumns();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = freshSqliteFile();
    tables::createSqlCompanyTables(*openSqlite(file));
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db);
    state.ResumeTiming();

    std::string sql = "INSERT INTO TOWAR (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", " : "") + columns[i];
      marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    auto t = tables::DbfTable::open(towarFile());
    const int n = static_cast<int>(t->fields().size());
    for (t->goTop(); !t->eof(); t->skip()) {
      sqlite3_bind_int(st, 1, 2026);
      for (int i = 0; i < n; ++i) {
        rt::Value v = t->get(i);
        switch (v.type()) {
          case rt::Value::Type::Number:
            sqlite3_bind_double(st, i + 2, v.asNumber());
            break;
          case rt::Value::Type::Logical:
            sqlite3_bind_int(st, i + 2, v.asLogical());
            break;
          case rt::Value::Type::Text: {
            std::string s = rtrim(v.asText());
            sqlite3_bind_text(st, i + 2, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
          }
          default:
            sqlite3_bind_null(st, i + 2);
        }
      }
      check(sqlite3_step(st), db);
      sqlite3_reset(st);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.counters["rows"] = static_cast<double>(kRows);
}
BENCHMARK(BM_SqlitePlainInserts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// PostgreSQL: each iteration in a schema of its own, which every later
// connection of the process (ours and psql's) works in.
bool havePostgres(benchmark::State& state) {
  if (std::getenv("OPCJE_TEST_PG")) return true;
  state.SkipWithError("no PostgreSQL server in the environment (scripts/pg-test-server start)");
  return false;
}

tables::SqlSettings pgSettings() {
  auto env = [](const char* n, const char* fallback) {
    const char* v = std::getenv(n);
    return std::string(v && *v ? v : fallback);
  };
  tables::SqlSettings s;
  s.kind = tables::SqlKind::Postgres;
  s.server = env("PGHOST", "localhost");
  s.port = std::atoi(env("PGPORT", "5432").c_str());
  s.database = env("PGDATABASE", "");
  s.user = env("PGUSER", "");
  return s;
}

void freshSchema() {
  const std::string schema =
      "kopia_" + std::to_string(::getpid()) + "_" + std::to_string(++iteration);
  ::unsetenv("PGOPTIONS");
  auto admin = tables::SqlConnection::open(pgSettings());
  admin->execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
  admin->execute("CREATE SCHEMA " + schema);
  ::setenv("PGOPTIONS", ("-c search_path=" + schema).c_str(), 1);
  static std::vector<std::string> made;
  if (made.empty()) {
    std::atexit([] {
      ::unsetenv("PGOPTIONS");
      try {
        auto admin = tables::SqlConnection::open(pgSettings());
        for (const auto& s : made) admin->execute("DROP SCHEMA IF EXISTS " + s + " CASCADE");
      } catch (...) {
      }
    });
  }
  made.push_back(schema);
}

void BM_DoSqlPostgres(benchmark::State& state) {
  if (!havePostgres(state)) return;
  company();
  for (auto _ : state) {
    state.PauseTiming();
    freshSchema();
    auto db = tables::SqlConnection::open(pgSettings());
    state.ResumeTiming();
    tables::copyDbfToSql(company(), *db);
  }
  state.counters["rows"] = static_cast<double>(kRows);
}
BENCHMARK(BM_DoSqlPostgres)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The rows of TOWAR as CSV, every text quoted, an unset logical empty (null).
fs::path towarCsv() {
  fs::path file = benchDir() / "towar.csv";
  if (fs::exists(file)) return file;
  std::ofstream out(file, std::ios::binary);
  auto t = tables::DbfTable::open(towarFile());
  for (t->goTop(); !t->eof(); t->skip()) {
    out << "2026";
    for (int i = 0; i < static_cast<int>(t->fields().size()); ++i) {
      rt::Value v = t->get(i);
      out << ',';
      if (v.isNumber()) {
        out << tables::sqlNumberText(v.asNumber());
      } else if (v.isLogical()) {
        out << (v.asLogical() ? "t" : "f");
      } else if (v.isText()) {
        out << '"';
        for (char c : rtrim(v.asText())) out << (c == '"' ? "\"\"" : std::string(1, c));
        out << '"';
      }
    }
    out << '\n';
  }
  return file;
}

int runPsql(const std::string& command) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("psql", "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", command.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_PsqlCopy(benchmark::State& state) {
  if (!havePostgres(state)) return;
  const fs::path csv = towarCsv();
  std::string columns;
  for (const auto& c : towarColumns()) columns += (columns.empty() ? "" : ", ") + c;
  const std::string copy =
      "\\copy TOWAR (" + columns + ") FROM '" + csv.string() + "' WITH (FORMAT csv)";
  for (auto _ : state) {
    state.PauseTiming();
    freshSchema();
    tables::createSqlCompanyTables(*tables::SqlConnection::open(pgSettings()));
    state.ResumeTiming();
    if (runPsql(copy) != 0) {
      state.SkipWithError("psql \\copy failed");
      return;
    }
  }
  state.counters["rows"] = static_cast<double>(kRows);
}
BENCHMARK(BM_PsqlCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
