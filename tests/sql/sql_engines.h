// The SQL tests run once on SQLite and once on PostgreSQL. The PostgreSQL
// variant uses the private server that scripts/pg-test-server starts (its
// environment: PGHOST, PGPORT, PGUSER, PGDATABASE, PGPASSFILE, OPCJE_TEST_PG);
// without it the variant is skipped. Each PostgreSQL test works in a schema
// of its own, dropped afterwards, so tests may run side by side.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/tables/sql_connection.h"
#include "tests/fixtures/host_fixture.h"

namespace sql_test {

class SqlEngineTest : public testing_host::HostFixture,
                      public ::testing::WithParamInterface<tables::SqlKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  tables::SqlKind kind() const { return GetParam(); }
  // Settings of this test's database; `lockWait` short so lock timeouts are quick.
  tables::SqlSettings settings() const;
  std::shared_ptr<tables::SqlConnection> connect() const;
  // A connection with the company tables made.
  std::shared_ptr<tables::SqlConnection> connectWithTables() const;

 private:
  std::string m_schema;
};

std::string engineName(const ::testing::TestParamInfo<tables::SqlKind>& info);

#define SQL_ENGINES(Suite)                                                                        \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                        \
                           ::testing::Values(tables::SqlKind::Sqlite, tables::SqlKind::Postgres), \
                           ::sql_test::engineName)

}  // namespace sql_test
