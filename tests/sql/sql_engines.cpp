/*
 * Gives a test its own database: a file under the fixture's root for SQLite, a new schema for
 * PostgreSQL. SetUp passes the schema on through PGOPTIONS, which the PostgreSQL client library
 * reads when connecting, so connections opened afterwards work in it until TearDown drops it.
 */
#include "tests/sql/sql_engines.h"

#include <cstdlib>
#include <random>

#include "host/tables/sql_table.h"

namespace sql_test {

std::string engineName(const ::testing::TestParamInfo<tables::SqlKind>& info) {
  return info.param == tables::SqlKind::Sqlite ? "SQLite" : "PostgreSQL";
}

namespace {
std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}
}  // namespace

void SqlEngineTest::SetUp() {
  HostFixture::SetUp();
  if (kind() != tables::SqlKind::Postgres) return;
  if (env("OPCJE_TEST_PG").empty()) {
    GTEST_SKIP() << "no private PostgreSQL server (start one with: eval \"$(scripts/pg-test-server "
                    "start)\")";
  }
  std::random_device rd;
  // The leading letter is needed because an unquoted SQL name cannot begin with a digit.
  m_schema = "t" + std::to_string(rd()) + std::to_string(rd() % 100000);
  ::unsetenv("PGOPTIONS");
  // Opened while PGOPTIONS is unset, since the schema it would name does not exist yet.
  auto admin = connect();
  admin->execute("CREATE SCHEMA " + m_schema);
  // Every later connection of this test works in its own schema.
  ::setenv("PGOPTIONS", ("-c search_path=" + m_schema).c_str(), 1);
}

void SqlEngineTest::TearDown() {
  // An empty name means SQLite or a skipped test, with no schema to drop.
  if (!m_schema.empty()) {
    ::unsetenv("PGOPTIONS");
    try {
      connect()->execute("DROP SCHEMA " + m_schema + " CASCADE");
    } catch (const std::exception& e) {
      // Reported rather than passed on, so that the base class still cleans up.
      ADD_FAILURE() << e.what();
    }
  }
  HostFixture::TearDown();
}

tables::SqlSettings SqlEngineTest::settings() const {
  tables::SqlSettings s;
  s.kind = kind();
  s.lockWait = std::chrono::milliseconds(300);
  if (kind() == tables::SqlKind::Sqlite) {
    s.file = (root() / "firma.db").string();
    s.create = true;
  } else {
    s.server = env("PGHOST", "localhost");
    s.port = std::atoi(env("PGPORT", "5432").c_str());
    s.database = env("PGDATABASE");
    s.user = env("PGUSER");
  }
  return s;
}

std::shared_ptr<tables::SqlConnection> SqlEngineTest::connect() const {
  return tables::SqlConnection::open(settings());
}

std::shared_ptr<tables::SqlConnection> SqlEngineTest::connectWithTables() const {
  auto db = connect();
  tables::createSqlCompanyTables(*db);
  return db;
}

}  // namespace sql_test
