/*
 * Runs Xql statements and the table calls around them against company tables held in an SQL
 * database, then against a table held as a DBF file. The SQL fixture fills the tables through its
 * own connection and points the shared sqlStorage() at options describing the same database. What
 * a test writes through the work area can therefore be checked by a direct query. A successful Xql
 * selects a result area that the field calls use until XqlClose.
 */
#include "host/common/xql.h"

#include <gtest/gtest.h>

#include "host/common/work_areas.h"
#include "host/runtime/error.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/sql_table.h"
#include "options/opcje.h"
#include "tests/sql/sql_engines.h"

namespace {

using common::FieldGet;
using common::FieldPut;
using common::Xql;
using common::XqlClose;
using rt::Value;

std::string trimmed(const Value& v) {
  std::string s = v.asText();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Plain char may be negative for the bytes of Polish letters, and std::tolower is undefined for
// such values, hence the cast to unsigned char.
std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty result means f threw nothing. Only RuntimeError is caught, so an exception of another
// type leaves the helper and fails the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rt::RuntimeError& e) {
    return e.what();
  }
  return "";
}

class XqlTest : public sql_test::SqlEngineTest {
 protected:
  void SetUp() override {
    SqlEngineTest::SetUp();
    // A skip in the base SetUp returns only from that function. Without this check the code below
    // would go on to connect to an engine that is not there.
    if (IsSkipped()) return;
    m_db = connectWithTables();
    // Two years, so that a test can tell a table opened for one year from a statement that sees
    // them all.
    for (int year : {2025, 2026}) {
      m_db->execute("INSERT INTO FIRMA (ROKKS, NAZWA, GOSP_MAG) VALUES ($1, $2, 0)",
                    {Value(year), Value("Firma " + std::to_string(year))});
    }
    m_db->execute("INSERT INTO KONTAB (ROKKS, BANK, KONTO, SWIFT) VALUES (2026, $1, $2, $3)",
                  {Value("Bank Spółdzielczy"), Value("12 3456"), Value("BSPLPL")});
    // From here on the library's own calls reach the database that m_db has just filled.
    common::sqlStorage().use(options());
  }

  // Fills only the fields that the engine under test needs. Each call builds another object, so a
  // test may alter its copy before handing it to the storage.
  std::shared_ptr<core::OpcjeSQL> options() const {
    auto o = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
    tables::SqlSettings s = settings();
    if (kind() == tables::SqlKind::Sqlite) {
      o->cRodzaj = "sqlite";
      o->cPlikSQLite = s.file;
    } else {
      o->cRodzaj = "postgresql";
      o->cSerwer = s.server;
      o->nPort = s.port;
      o->cBaza = s.database;
      o->cUzytkownik = s.user;
    }
    return o;
  }

  // The name is joined into the statement as it stands, so pass fixed table names only. COUNT(*)
  // gives one row even for an empty table, which makes rows[0][0] valid.
  int count(const std::string& table) {
    return static_cast<int>(m_db->query("SELECT COUNT(*) FROM " + table).rows[0][0].asNumber());
  }

  std::shared_ptr<tables::SqlConnection> m_db;
};

TEST_P(XqlTest, CompanyTablesOpenFromTheDatabaseForTheYear) {
  EXPECT_TRUE(common::XdlIsSqlTable("FIRMA"));
  // Lower case on purpose: the lookup must not depend on the case of the name.
  EXPECT_TRUE(common::XdlIsSqlTable("obrotyd"));
  EXPECT_FALSE(common::XdlIsSqlTable("NIEMA"));
  common::OtworzZbior("FIRMA");
  EXPECT_EQ(trimmed(FieldGet("NAZWA")), "Firma 2026");
  ASSERT_TRUE(common::RecLock());
  FieldPut("GOSP_MAG", Value(1));
  common::RecUnlock();
  common::ZamknijZbior();
  // Ordered by year, so rows[0] is 2025 and must keep the 0 from SetUp, while rows[1] is 2026 and
  // holds the new 1.
  auto r = m_db->query("SELECT ROKKS, GOSP_MAG FROM FIRMA ORDER BY ROKKS");
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0][1], Value(0));
  EXPECT_EQ(r.rows[1][1], Value(1));
}

TEST_P(XqlTest, StorageFollowsTheOptionsObject) {
  // Drops the options given in SetUp, so the storage has to find its settings through the host's
  // "Opcje" object.
  common::sqlStorage().use(nullptr);
  host().set("Opcje", Value(OPCJE()->newObject()));
  EXPECT_FALSE(common::XdlIsSqlTable("FIRMA")) << "the default kind keeps the tables as files";
  // The nested object is changed in place with no further use() call. An answer remembered from
  // the check above would make the next one fail.
  auto sql = host().get("Opcje").asObject()->get("Sql").as<core::OpcjeSQL>();
  auto mine = options();
  sql->cRodzaj = mine->cRodzaj;
  sql->cPlikSQLite = mine->cPlikSQLite;
  sql->cSerwer = mine->cSerwer;
  sql->nPort = mine->nPort;
  sql->cBaza = mine->cBaza;
  sql->cUzytkownik = mine->cUzytkownik;
  EXPECT_TRUE(common::XdlIsSqlTable("FIRMA"));
  common::OtworzZbior("FIRMA");
  EXPECT_EQ(trimmed(FieldGet("NAZWA")), "Firma 2026");
  common::ZamknijZbior();
}

TEST_P(XqlTest, EveryYearsCompanyRowIsWrittenInPlace) {
  common::OtworzZbior("TOWAR");
  int towar = common::Select();
  ASSERT_TRUE(Xql("#SELECT * FROM FIRMA"));
  EXPECT_NE(common::Select(), towar);
  int rows = 0;
  // The statement names no year, so the loop must meet both the 2025 and the 2026 row.
  for (; !common::Eof(); common::Skip()) {
    FieldPut("GOSP_MAG", Value(2));
    FieldPut("BEZ_KT", Value(true));
    ++rows;
  }
  XqlClose();
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(common::Select(), towar) << "the area selected before is selected again";
  auto r = m_db->query("SELECT GOSP_MAG, BEZ_KT FROM FIRMA");
  for (const auto& row : r.rows) {
    EXPECT_EQ(row[0], Value(2));
    EXPECT_EQ(row[1], Value(true));
  }
}

TEST_P(XqlTest, AccountNumberIsABoundParameter) {
  ASSERT_TRUE(Xql("FROM KONTAB WHERE KONTO={1}", Value("12 3456")));
  EXPECT_EQ(trimmed(FieldGet("BANK")), "Bank Spółdzielczy");
  EXPECT_EQ(trimmed(FieldGet("SWIFT")), "BSPLPL");
  XqlClose();
  // Padded as a character field reads: still the same account.
  EXPECT_TRUE(Xql("FROM KONTAB WHERE KONTO={1}", Value("12 3456          ")));
  XqlClose();

  // Each text must be compared with KONTO as a plain value, and no account equals any of them. The
  // last one checks that a value looking like a placeholder is not expanded again.
  for (const char* hostile :
       {"1' OR '1'='1", "x'; DELETE FROM KONTAB; --", "12 3456' OR 'a'='a", "{1}"}) {
    SCOPED_TRACE(hostile);
    EXPECT_FALSE(Xql("FROM KONTAB WHERE KONTO={1}", Value(hostile)));
    EXPECT_TRUE(common::Eof());
    XqlClose();
  }
  // The row survives with its number unchanged, so the DELETE inside the second value was not run.
  EXPECT_EQ(count("KONTAB"), 1);
  EXPECT_EQ(trimmed(m_db->query("SELECT KONTO FROM KONTAB").rows[0][0]), "12 3456");

  EXPECT_NE(errorOf([] {
              Xql("FROM KONTAB WHERE KONTO={1} AND BANK={2}", Value("1"));
            }).find("Brak wartości parametru {2}"),
            std::string::npos);
}

TEST_P(XqlTest, BadStatementsFailClearly) {
  std::string missing = errorOf([] { Xql("FROM NIEMA"); });
  EXPECT_NE(missing.find(m_db->where()), std::string::npos) << missing;
  // Compared in lower case because PostgreSQL folds unquoted names, so its message may not repeat
  // NIEMA as written.
  EXPECT_NE(lowerCase(missing).find("niema"), std::string::npos) << missing;

  std::string two = errorOf([] { Xql("#SELECT * FROM KONTAB; DELETE FROM KONTAB"); });
  EXPECT_FALSE(two.empty());
  // Refusing is not enough: the DELETE after the semicolon must not have run either.
  EXPECT_EQ(count("KONTAB"), 1);

  // A result that is no row of one table cannot be written.
  ASSERT_TRUE(Xql("#SELECT COUNT(*) AS ILE FROM KONTAB"));
  EXPECT_EQ(FieldGet("ILE"), Value(1));
  EXPECT_NE(errorOf([] { FieldPut("ILE", Value(5)); }).find("nie można zmieniać"),
            std::string::npos);
  XqlClose();
}

TEST_P(XqlTest, ConnectionFailuresNameTheDatabaseAndNeverThePassword) {
  const std::string secret = "Tajne-Haslo-7781";
  auto o = options();
  // SQLite takes no password here, so its failure comes from a file that does not exist.
  if (kind() == tables::SqlKind::Sqlite) {
    o->cPlikSQLite = (root() / "brak.db").string();
  } else {
    o->ZakodujHaslo(secret);
  }
  // This call stands outside errorOf, so it must not throw; the failure is expected when the first
  // table is opened.
  common::sqlStorage().use(o);
  std::string e = errorOf([] { common::OtworzZbior("FIRMA"); });
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.find(secret), std::string::npos) << e;
  if (kind() == tables::SqlKind::Sqlite) {
    EXPECT_NE(e.find("Nie ma pliku bazy danych (baza danych SQLite " + o->cPlikSQLite + ")"),
              std::string::npos)
        << e;
    return;
  }
  EXPECT_NE(e.find("Nie można połączyć się z bazą danych"), std::string::npos) << e;
  EXPECT_NE(e.find(o->cBaza), std::string::npos) << e;

  // A server that is not there.
  auto down = settings();
  down.port = 1;
  down.password = secret;
  // Opens past the options object, with the password in plain settings, so this second route to a
  // message is checked too.
  std::string d = errorOf([&] { tables::SqlConnection::open(down); });
  EXPECT_NE(d.find("Nie można połączyć się z bazą danych"), std::string::npos) << d;
  EXPECT_NE(d.find(":1"), std::string::npos) << d;
  EXPECT_EQ(d.find(secret), std::string::npos) << d;
}

SQL_ENGINES(XqlTest);

// On DBF storage Xql answers the forms the library uses over the DBF tables.
class XqlOnDbfTest : public testing_host::HostFixture {
 protected:
  // BANK repeats the account number, as in "Bank 22 2222", so a test can tell which of the two
  // records it found.
  void SetUp() override {
    HostFixture::SetUp();
    auto file = yearFolder(2026) / "KONTAB.DBF";
    tables::DbfTable::create(file, tables::kontabLayout().fields);
    auto t = tables::DbfTable::open(file);
    for (const char* konto : {"11 1111", "22 2222"}) {
      t->append();
      t->put("BANK", Value(std::string("Bank ") + konto));
      t->put("KONTO", Value(konto));
      t->unlockRecord();
    }
  }
};

TEST_F(XqlOnDbfTest, FindsByParameterAndWritesInPlace) {
  EXPECT_FALSE(common::XdlIsSqlTable("KONTAB"));
  ASSERT_TRUE(Xql("FROM KONTAB WHERE KONTO={1}", Value("22 2222")));
  // Counts the rows of the result, not the two records of the table.
  EXPECT_EQ(common::RecCount(), 1u);
  EXPECT_EQ(trimmed(FieldGet("BANK")), "Bank 22 2222");
  FieldPut("SWIFT", Value("PKOPPLPW"));
  common::Skip();
  EXPECT_TRUE(common::Eof());
  XqlClose();

  // Finds the record only if the SWIFT written above reached the table. It also covers lower-case
  // keywords, blanks around the equals sign and two conditions.
  ASSERT_TRUE(Xql("#select * from kontab where SWIFT = {1} and KONTO = {2}", Value("PKOPPLPW"),
                  Value("22 2222")));
  XqlClose();
  EXPECT_FALSE(Xql("FROM KONTAB WHERE KONTO={1}", Value("1' OR '1'='1")));
  XqlClose();
  ASSERT_TRUE(Xql("#SELECT * FROM KONTAB"));
  EXPECT_EQ(common::RecCount(), 2u);
  XqlClose();
}

TEST_F(XqlOnDbfTest, OtherFormsAreRefused) {
  for (const char* text :
       {"#SELECT BANK FROM KONTAB", "#DELETE FROM KONTAB", "FROM KONTAB WHERE KONTO LIKE {1}",
        "FROM KONTAB WHERE KONTO={1} OR 1=1"}) {
    SCOPED_TRACE(text);
    // The word is cut before its ending, so the check accepts whichever grammatical form the
    // message uses.
    EXPECT_NE(errorOf([&] { Xql(text, Value("11 1111")); }).find("nie jest obsługiwan"),
              std::string::npos);
  }
  EXPECT_NE(errorOf([] { Xql("FROM NIEMA"); }).find("Nie ma tabeli NIEMA"), std::string::npos);
  EXPECT_EQ(common::Select(), 0) << "a refused query opens no work area";
}

}  // namespace
