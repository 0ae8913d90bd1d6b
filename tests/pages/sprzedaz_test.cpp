/*
 * Runs the sales settings page, whose one check box switches between net and gross selling prices,
 * against real FIRMA and TOWAR tables. A test builds the tables with company(), opens the page
 * through a driver, ticks the box and confirms; answers to dialogs must be queued beforehand. The
 * results are then read back from the files with spBrutto() and prices(). The later tests hold
 * record locks or kill the process during the price correction, to check that setting and prices
 * stay in step.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/core/page_driver.h"
#include "host/core/windows.h"
#include "host/runtime/error.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/engine.h"
#include "pages/bookkeeping/korekta_cen.h"
#include "pages/bookkeeping/opcje_sprzedazy.h"
#include "pages/framework/firma_zapis.h"
#include "tests/fixtures/company_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

using pages::OpcjeSprzedazy;
using testing_host::Record;

const std::string kQuestion =
    "Ponieważ zdecydowałeś się na zmianę cen sprzedaży z brutto na netto (bądź odwrotnie) ulegną "
    "zmianie ceny sprzedaży. Czy chcesz dokonać automatycznej, orientacyjnej korekty cen w "
    "kartotece towarów według obowiązujących stawek VAT ?\rUwaga! zalecamy przeglądnięcie "
    "sugerowanych cen przed dokonaniem sprzedaży.";

// Adds to the company fixture a short lock wait and a count of the progress windows opened and
// closed.
class Sprzedaz : public testing_host::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Keeps the lock tests short. The message expected for a locked goods record quotes these 100
    // ms, so change both together.
    tables::engineSettings().lockWait = std::chrono::milliseconds(100);
    // The observer captures this, so its number is kept for TearDown to remove it.
    m_windows = core::Windows::of(host()).observe([this](core::Widget& w, bool opened) {
      if (dynamic_cast<core::OknoPostepu*>(&w)) (opened ? m_progressOpened : m_progressClosed)++;
    });
  }
  void TearDown() override {
    // The observer goes first and the page before the base class is torn down, so neither outlives
    // what it refers to.
    core::Windows::of(host()).unobserve(m_windows);
    m_driver.reset();
    CompanyFixture::TearDown();
  }

  // FIRMA with SP_BRUTTO, TOWAR with net or gross prices and rate codes.
  void company(bool brutto, const std::vector<std::pair<double, double>>& goods) {
    makeTable(tables::firmaLayout(), {{{"SP_BRUTTO", brutto}, {"NAZWA", "Firma"}}});
    std::vector<Record> records;
    for (const auto& [price, code] : goods)
      records.push_back({{"CENA", price}, {"STAWKAVAT", code}});
    makeTable(tables::towarLayout(), records);
  }
  OpcjeSprzedazy& open() {
    m_driver = std::make_unique<core::PageDriver>();
    EXPECT_TRUE(m_driver->add(*OPCJESPRZEDAZY()));
    return dynamic_cast<OpcjeSprzedazy&>(*m_driver->pages()[0].page);
  }
  // Opens the table anew, so the answer comes from the file and not from the page.
  bool spBrutto() {
    auto t = tables::DbfTable::open(path("FIRMA"));
    t->goTop();
    return t->get("SP_BRUTTO").asLogical();
  }
  std::vector<double> prices() {
    auto t = tables::DbfTable::open(path("TOWAR"));
    std::vector<double> out;
    for (t->goTop(); !t->eof(); t->skip()) out.push_back(t->get("CENA").asNumber());
    return out;
  }

  std::unique_ptr<core::PageDriver> m_driver;
  int m_progressOpened = 0, m_progressClosed = 0;
  int m_windows = 0;
};

TEST_F(Sprzedaz, OneCheckBoxOnTheRunningLineLoadedFromTheCompany) {
  company(true, {});
  rt::ClassObject* cls = OPCJESPRZEDAZY();
  EXPECT_EQ(cls->name(), "OpcjeSprzedazy");
  EXPECT_EQ(cls->base()->name(), "OpcjeCustom");
  EXPECT_EQ(cls->sendClass("count"), rt::Value(1));
  EXPECT_EQ(cls->sendClass("scope"), rt::Value("FIRMA"));
  OpcjeSprzedazy& page = open();
  const core::DriverPage& opened = m_driver->pages()[0];
  EXPECT_EQ(opened.endLine, opened.startLine);  // nY unchanged
  const testing_pages::ExpectedChild expected[] = {
      {"PoleZaznaczenia", "Sprzedaż w cenach brutto", {10, opened.startLine}, {0, 0}, 937},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(page, expected));
  EXPECT_TRUE(page.oSprzedazWCenachBrutto->checked());
  EXPECT_THROW(page.get("oSprzedazWCenachBrutto"), rt::RuntimeError) << "the check box is internal";
}

TEST_F(Sprzedaz, AnUnchangedSettingAsksNothingAndWritesNothing) {
  company(false, {{100, 1}});
  // Whole files are compared byte for byte, so a change in another field or in the table header
  // would show as well.
  const std::string firma = readFile(path("FIRMA")), towar = readFile(path("TOWAR"));
  open();
  EXPECT_TRUE(m_driver->confirm());
  EXPECT_TRUE(dialogs().record().empty());
  EXPECT_EQ(readFile(path("FIRMA")), firma);
  EXPECT_EQ(readFile(path("TOWAR")), towar);
}

TEST_F(Sprzedaz, SwitchingAsksAndConvertsOrOnlyStoresTheSetting) {
  struct Case {
    bool from;
    bool answer;
    std::vector<double> after;
  };
  // Codes 1 and 2 change the price by 23% and 8%: 100 net gives 123 and 108, and 100 gross gives
  // 100 / 1.23 = 81.30 and 100 / 1.08 = 92.59, rounded to two places. Codes 0 and 5 leave it
  // alone.
  const Case cases[] = {
      {false, true, {123, 108, 100, 100}},   // net to gross
      {false, false, {100, 100, 100, 100}},  // no: the setting alone
      {true, true, {81.30, 92.59, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from ? "gross" : "net") + (c.answer ? " yes" : " no"));
    std::filesystem::remove(path("FIRMA"));
    std::filesystem::remove(path("TOWAR"));
    company(c.from, {{100, 1}, {100, 2}, {100, 0}, {100, 5}});
    dialogs().clear();
    m_progressOpened = m_progressClosed = 0;
    OpcjeSprzedazy& page = open();
    ASSERT_TRUE(page.oSprzedazWCenachBrutto->userTick());
    // Queued before confirm(), because the question comes up while confirm() runs.
    dialogs().answer(c.answer);
    EXPECT_TRUE(m_driver->confirm());
    EXPECT_EQ(dialogs().questions(), std::vector<std::string>{kQuestion});
    EXPECT_TRUE(dialogs().messages().empty());
    // The setting switches with either answer; only the prices and the progress window depend on
    // it.
    EXPECT_EQ(spBrutto(), !c.from);
    EXPECT_EQ(prices(), c.after);
    EXPECT_EQ(m_progressOpened, c.answer ? 1 : 0);
    EXPECT_EQ(m_progressClosed, m_progressOpened);
  }
}

TEST_F(Sprzedaz, ALockedCompanyRecordAsksAndChangesNothing) {
  company(false, {{100, 1}});
  OpcjeSprzedazy& page = open();
  // A second handle on the same table plays another user. It takes the lock after the page has
  // loaded, so only the save meets it.
  auto other = tables::DbfTable::open(path("FIRMA"));
  other->goTop();
  ASSERT_TRUE(other->lockRecord());
  page.oSprzedazWCenachBrutto->userTick();
  m_driver->confirm();
  other.reset();
  // The lock is met before the question is asked, so the user is not asked about a change that
  // cannot be stored.
  EXPECT_TRUE(dialogs().questions().empty());
  EXPECT_EQ(dialogs().messages(),
            std::vector<std::string>{pages::firmaZajetaKomunikat("Sprzedaż")});
  EXPECT_FALSE(spBrutto());
  EXPECT_EQ(prices(), std::vector<double>{100});
}

TEST_F(Sprzedaz, AFailedCorrectionChangesNoPriceAndKeepsTheSetting) {
  company(false, {{100, 1}, {200, 2}, {300, 1}});
  OpcjeSprzedazy& page = open();
  auto other = tables::DbfTable::open(path("TOWAR"));
  // Record 3 is the last one, so the pass can get through 1 and 2 before the lock stops it;
  // neither may keep a new price.
  other->goTo(3);
  ASSERT_TRUE(other->lockRecord());  // held past the bound
  page.oSprzedazWCenachBrutto->userTick();
  dialogs().yes();
  m_driver->confirm();
  other.reset();
  ASSERT_EQ(dialogs().messages().size(), 1u);
  EXPECT_EQ(dialogs().messages()[0],
            pages::komunikatNieudanejKorekty(
                "Nie udało się zablokować rekordu 3 tabeli TOWAR: rekord jest zablokowany przez "
                "innego użytkownika (czekano 100 ms)"));
  EXPECT_FALSE(spBrutto());
  EXPECT_EQ(prices(), (std::vector<double>{100, 200, 300}));
}

TEST_F(Sprzedaz, APassKilledHalfWayIsOfferedBackWhenThePageLoads) {
  company(false, {{100, 1}, {200, 2}, {300, 1}});
  // The pass runs in a child process that can be killed for real, while the parent looks at the
  // tables left behind.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    core::Windows::of(host()).observe([](core::Widget& w, bool opened) {
      if (!opened || !dynamic_cast<core::OknoPostepu*>(&w)) return;
      w.observe([](core::Widget& m, core::Change) {
        // SIGKILL cannot be caught, so no clean-up runs in the child. At position 2 two prices are
        // already written.
        if (static_cast<core::OknoPostepu&>(m).position() == 2) ::raise(SIGKILL);
      });
    });
    OpcjeSprzedazy& page = open();
    page.oSprzedazWCenachBrutto->userTick();
    dialogs().yes();
    m_driver->confirm();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // 200 at 8% is 216; the third price and the setting are still the old ones, so the setting is
  // written only after the prices.
  EXPECT_EQ(prices(), (std::vector<double>{123, 216, 300}));
  EXPECT_FALSE(spBrutto());

  // Queued before open(), as the offer to undo the broken pass comes while the page loads.
  dialogs().yes();
  OpcjeSprzedazy& page = open();
  ASSERT_EQ(dialogs().questions().size(), 1u);
  EXPECT_EQ(dialogs().questions()[0].rfind("Poprzednia korekta cen sprzedaży została przerwana", 0),
            0u);
  EXPECT_EQ(prices(), (std::vector<double>{100, 200, 300}));
  EXPECT_FALSE(page.oSprzedazWCenachBrutto->checked());
  // The correction's journal must be gone once the prices are back, or the next opening could
  // offer the same undo again.
  EXPECT_FALSE(std::filesystem::exists(pages::plikDziennikaKorekty(path("TOWAR").string())));
}

}  // namespace
