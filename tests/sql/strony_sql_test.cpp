// The sales and warehouse mode pages with the company tables in SQL storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/work_areas.h"
#include "host/common/xql.h"
#include "host/core/page_driver.h"
#include "host/foundation/dane_roczne.h"
#include "host/tables/engine.h"
#include "host/tables/sql_table.h"
#include "options/opcje.h"
#include "pages/bookkeeping/opcje_gospodarki_magazynowej.h"
#include "pages/bookkeeping/opcje_sprzedazy.h"
#include "tests/sql/sql_engines.h"

namespace {

using rt::Value;

// Parameterised by SQL engine. The pages under test work through the shared common::sqlStorage(),
// while the tests seed and read the tables over m_db, a connection of their own, so the checks see
// what the pages have committed and not work still pending.
class StronySql : public sql_test::SqlEngineTest {
 protected:
  void SetUp() override {
    SqlEngineTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the code
    // below would go on with no engine to connect to.
    if (IsSkipped()) return;
    m_db = connectWithTables();
    for (int year : {2024, 2025, 2026}) {
      // Each year starts with GOSP_MAG 1 and both flags false; $3 fills BEZ_KT and SP_BRUTTO
      // alike. The tests look for changes from these values.
      m_db->execute(
          "INSERT INTO FIRMA (ROKKS, NAZWA, GOSP_MAG, BEZ_KT, SP_BRUTTO) VALUES "
          "($1, $2, 1, $3, $3)",
          {Value(year), Value("Firma " + std::to_string(year)), Value(false)});
    }
    auto o = std::dynamic_pointer_cast<core::OpcjeSQL>(OPCJESQL()->newObject());
    tables::SqlSettings s = settings();
    o->cRodzaj = kind() == tables::SqlKind::Sqlite ? "sqlite" : "postgresql";
    o->cPlikSQLite = s.file;
    o->cSerwer = s.server;
    o->nPort = s.port;
    o->cBaza = s.database;
    o->cUzytkownik = s.user;
    common::sqlStorage().use(o);
    // Keeps the held-row case short, and is the source of the "0.2 s" in the message it expects.
    tables::engineSettings().lockWait = std::chrono::milliseconds(200);
  }
  void TearDown() override {
    // The pages go first, while the work areas and the connection they use still exist.
    m_driver.reset();
    common::workAreas().closeAll();
    common::sqlStorage().disconnect();
    SqlEngineTest::TearDown();
  }

  // Each pair is a price and a STAWKAVAT code, inserted under 2026 in the order given.
  void goods(const std::vector<std::pair<double, double>>& items) {
    for (const auto& [price, code] : items) {
      m_db->execute("INSERT INTO TOWAR (ROKKS, CENA, STAWKAVAT) VALUES (2026, $1, $2)",
                    {Value(price), Value(code)});
    }
    // A row of another year, which the correction of 2026 leaves alone.
    m_db->execute("INSERT INTO TOWAR (ROKKS, CENA, STAWKAVAT) VALUES (2025, 100, 1)");
  }
  // Ordered by NR_REK so that two readings can be compared position by position.
  std::vector<double> prices(int year = 2026) {
    std::vector<double> out;
    for (const auto& row :
         m_db->query("SELECT CENA FROM TOWAR WHERE ROKKS = $1 ORDER BY NR_REK", {Value(year)})
             .rows) {
      out.push_back(row[0].asNumber());
    }
    return out;
  }
  // The column name is joined into the text because a placeholder can stand only for a value.
  // Results come back in year order: 2024, 2025, 2026.
  std::vector<std::string> firma(const char* column) {
    std::vector<std::string> out;
    for (const auto& row :
         m_db->query(std::string("SELECT ") + column + " FROM FIRMA ORDER BY ROKKS").rows) {
      out.push_back(row[0].toDisplay());
    }
    return out;
  }
  template <class P>
  P& open(rt::ClassObject* cls) {
    // Replaces the driver of an earlier call, so a reference returned before is no longer valid. A
    // page of another type makes the reference cast throw.
    m_driver = std::make_unique<core::PageDriver>();
    EXPECT_TRUE(m_driver->add(*cls));
    return dynamic_cast<P&>(*m_driver->pages()[0].page);
  }

  std::shared_ptr<tables::SqlConnection> m_db;
  std::unique_ptr<core::PageDriver> m_driver;
};

TEST_P(StronySql, TheCorrectionAndTheSettingAreCommittedTogether) {
  goods({{100, 1}, {100, 2}, {100, 0}});
  auto& page = open<pages::OpcjeSprzedazy>(OPCJESPRZEDAZY());
  page.oSprzedazWCenachBrutto->userTick();
  // The answer is supplied before confirm(), which needs it while it runs.
  dialogs().yes();
  EXPECT_TRUE(m_driver->confirm());
  EXPECT_TRUE(dialogs().messages().empty());
  // Code 1 adds 23 percent (100 to 123), code 2 adds 8 percent (100 to 108), and code 0 leaves 100
  // as it is.
  EXPECT_EQ(prices(), (std::vector<double>{123, 108, 100}));
  EXPECT_EQ(prices(2025), std::vector<double>{100});
  EXPECT_EQ(firma("SP_BRUTTO"), (std::vector<std::string>{".F.", ".F.", ".T."}))
      << "only the open year";
}

// Whatever fails half way, the transaction is rolled back: every price as
// before, the setting not stored, the user told.
TEST_P(StronySql, AFailedCorrectionIsRolledBackWhole) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> items;
    bool holdThird;
    const char* why;
  };
  const Case cases[] = {
      {"a price the field cannot hold",
       {{100, 1}, {200, 2}, {900000000, 1}},
       false,
       "nie mieści się w polu CENA"},
      {"a row held by another workstation",
       {{100, 1}, {200, 2}, {300, 1}},
       true,
       "Nie udało się zablokować tabeli TOWAR: towary są w tej chwili edytowane przez innego "
       "użytkownika (czekano 0.2 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_db->execute("DELETE FROM TOWAR");
    goods(c.items);
    const std::vector<double> before = prices();
    auto other = tables::SqlTable::openYear(connect(), "TOWAR", 2026);
    if (c.holdThird) {
      // Two steps from the first row reach the third, priced 300. That single row lock, held on a
      // separate connection, is enough to keep the correction from locking the table.
      other->skip(2);
      ASSERT_TRUE(other->lockRecord());
    }
    dialogs().clear();
    auto& page = open<pages::OpcjeSprzedazy>(OPCJESPRZEDAZY());
    page.oSprzedazWCenachBrutto->userTick();
    dialogs().yes();
    m_driver->confirm();
    // Drops the other workstation's lock before the checks and before the next case deletes from
    // TOWAR.
    other.reset();
    ASSERT_EQ(dialogs().messages().size(), 1u);
    EXPECT_NE(dialogs().messages()[0].find(c.why), std::string::npos) << dialogs().messages()[0];
    EXPECT_NE(dialogs().messages()[0].find("Żadna cena nie została zmieniona"), std::string::npos);
    EXPECT_EQ(prices(), before);
    EXPECT_EQ(firma("SP_BRUTTO"), (std::vector<std::string>{".F.", ".F.", ".F."}));
    EXPECT_FALSE(common::sqlStorage().connection()->inTransaction());
  }
}

// More goods than a server's lock table has room for locks: the pass holds
// the whole table, not a lock per row, until its commit.
TEST_P(StronySql, ACorrectionOfManyGoodsHoldsOneLock) {
  constexpr int kGoods = 25000;
  // One statement generates all the rows on the server: n counts from 1 and stops at kGoods, which
  // avoids 25000 separate inserts.
  m_db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kGoods) +
                ") INSERT INTO TOWAR (ROKKS, CENA, STAWKAVAT) SELECT 2026, 100, 1 FROM n");
  auto& page = open<pages::OpcjeSprzedazy>(OPCJESPRZEDAZY());
  page.oSprzedazWCenachBrutto->userTick();
  dialogs().yes();
  EXPECT_TRUE(m_driver->confirm());
  // The streamed messages()[0] is evaluated only when the expectation fails, so an empty list is
  // never indexed.
  EXPECT_TRUE(dialogs().messages().empty()) << dialogs().messages()[0];
  EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM TOWAR WHERE ROKKS = 2026 AND CENA = 123").rows[0][0],
            Value(kGoods));
  // Nothing is left locked.
  auto other = tables::SqlTable::openYear(connect(), "TOWAR", 2026);
  // A whole-table lock from a second connection is granted only if the correction's own lock ended
  // with its commit.
  EXPECT_TRUE(other->lockFile());
}

TEST_P(StronySql, TheWarehouseModeGoesIntoEveryYearsRow) {
  EXPECT_EQ(foundation::DaneRoczne::DostepneLata(), (std::vector<int>{2024, 2025, 2026}));
  auto& page = open<pages::OpcjeGospodarkiMagazynowej>(OPCJEGOSPODARKIMAGAZYNOWEJ());
  page.oKartotekaTowarow->userTick();
  EXPECT_TRUE(m_driver->confirm());
  // No answer is queued in this test, and the empty record shows that the change of mode opened no
  // dialog.
  EXPECT_TRUE(dialogs().record().empty());
  // Unlike SP_BRUTTO, which changes for 2026 alone, both warehouse fields must change in all three
  // rows.
  EXPECT_EQ(firma("GOSP_MAG"), (std::vector<std::string>{"2", "2", "2"}));
  EXPECT_EQ(firma("BEZ_KT"), (std::vector<std::string>{".T.", ".T.", ".T."}));
}

SQL_ENGINES(StronySql);

}  // namespace
