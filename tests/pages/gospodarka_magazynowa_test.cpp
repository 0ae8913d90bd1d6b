/*
 * Loads the page with the catalogue and warehouse boxes over FIRMA tables of three years and
 * checks what each year holds afterwards. A test writes a starting mode with company(), lets
 * open() load the page through a page driver, ticks boxes, confirms, and reads the files back with
 * stored(). GOSP_MAG 1 means warehouse management and 2 means none, while BEZ_KT is true when no
 * catalogue is kept. Dialog answers must be queued before open(), because the first-run question
 * is asked during loading.
 */
#include <gtest/gtest.h>

#include "host/core/change_journal.h"

#include <map>
#include <string>
#include <vector>

#include "host/common/work_areas.h"
#include "host/core/page_driver.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "pages/bookkeeping/opcje_gospodarki_magazynowej.h"
#include "tests/fixtures/company_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

using pages::OpcjeGospodarkiMagazynowej;

// Compared whole with the recorded question, so a changed blank or CR LF is enough to fail the
// test.
const std::string kQuestion =
    "Program może działać w dwóch trybach:\r\n"
    "\r\n"
    "1) bez gospodarki magazynowej\r\n"
    "   Jeżeli chcesz wystawiać tylko faktury, sprzedajesz tylko usługi lub nie chcesz śledzić "
    "stanów magazynowych - wybierz ten tryb. Jeżeli handlujesz towarami, a nie chcesz prowadzić "
    "gospodarki magazynowej - dokumenty zakupowe wprowadzaj tylko w module księgowym.\r\n"
    "   Uwaga! Jest to tryb uproszczony działania programu, w trybie tym nie są dostępne "
    "wszystkie funkcje programu w tym wystawianie paragonów oraz produkcja.\r\n"
    "\r\n"
    "2) z gospodarką magazynową\r\n"
    "   Jeżeli chcesz śledzić stany magazynowe, mieć informacje na temat dostępnego stanu "
    "magazynowego. Ten tryb wymaga wprowadzania większej ilości dokumentów i umożliwia w pełni "
    "korzystanie z modułu magazynu.\r\n"
    "\r\n"
    "   Będziesz w każdym momencie mógł zmienić to ustawienie w opcjach programu.\r\n"
    "\r\n"
    "Czy chcesz prowadzić gospodarkę magazynową?";

// Gives every year the same starting mode, so a year that the page skipped stands out in stored().
// The list of opened names and the count of company choices run on through a test; a test that
// needs a fresh start resets them itself.
class GospodarkaMagazynowa : public testing_host::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Every table the page opens, as OtworzZbior got it; the files answer.
    common::workAreas().setOpener([this](const std::string& table) {
      m_opened.push_back(table);
      return std::unique_ptr<tables::Table>();
    });
    // Counts its calls and returns an empty value. One test removes the function again to show
    // that loading does not depend on it.
    host().defineFunction("WybierzTaFirme", [this](rt::Args&) {
      ++m_companyChosen;
      return rt::Value();
    });
  }
  void TearDown() override {
    // The driver owns the page, so it goes first and no page outlives what the base fixture tears
    // down.
    m_driver.reset();
    CompanyFixture::TearDown();
  }

  // The years 2024-2026, each FIRMA with the same mode.
  void company(double gospMag, bool bezKt) {
    for (int y : m_years) {
      std::filesystem::create_directories(yearFolder(y));
      auto t = tables::DbfTable::open(firma(y, true));
      t->append();
      t->put("GOSP_MAG", gospMag);
      t->put("BEZ_KT", bezKt);
      t->unlockRecord();
    }
  }
  // Only builds the path unless `make` is set, in which case an empty table with the FIRMA layout
  // is created there first. Readers leave `make` out, so they get the file the page wrote.
  std::filesystem::path firma(int year, bool make = false) {
    auto p = yearFolder(year) / "FIRMA.dbf";
    if (make) tables::DbfTable::create(p, tables::firmaLayout().fields);
    return p;
  }
  // Each year's mode as "GOSP_MAG/BEZ_KT", years in order.
  std::vector<std::string> stored() {
    // Opens each file anew instead of asking the page, so the result is what reached the disk:
    // GOSP_MAG 2 with BEZ_KT true gives "2/T".
    std::vector<std::string> out;
    for (int y : m_years) {
      auto t = tables::DbfTable::open(firma(y));
      t->goTop();
      out.push_back(std::to_string(static_cast<int>(t->get("GOSP_MAG").asNumber())) + "/" +
                    (t->get("BEZ_KT").asLogical() ? "T" : "F"));
    }
    return out;
  }
  // Loading happens inside add(), so the page is already filled when this returns. The reference
  // belongs to the driver: the next open() replaces the driver and leaves an earlier reference
  // dangling.
  OpcjeGospodarkiMagazynowej& open() {
    m_driver = std::make_unique<core::PageDriver>();
    EXPECT_TRUE(m_driver->add(*OPCJEGOSPODARKIMAGAZYNOWEJ()));
    return dynamic_cast<OpcjeGospodarkiMagazynowej&>(*m_driver->pages()[0].page);
  }
  // Catalogue and warehouse boxes as 'x' ticked, '-' unticked, upper case
  // ('X', '_') when disabled.
  static std::string state(const OpcjeGospodarkiMagazynowej& p) {
    // The result always has two characters, the catalogue first: "x-" is a ticked catalogue beside
    // an enabled, empty warehouse box, and "-_" an empty catalogue with the warehouse box
    // disabled.
    auto box = [](const core::PoleZaznaczenia& b) {
      if (b.isEnabled()) return b.checked() ? 'x' : '-';
      return b.checked() ? 'X' : '_';
    };
    return {box(*p.oKartotekaTowarow), box(*p.oGospodarkaMagazynowa)};
  }

  // Kept in ascending order, because stored() reports in this order and the expected lists rely on
  // it. 2026 is the open year.
  std::vector<int> m_years{2024, 2025, 2026};
  std::vector<std::string> m_opened;
  int m_companyChosen = 0;
  std::unique_ptr<core::PageDriver> m_driver;
};

// Two rows of 30 move the running line down by 60, so the second box sits at y - 30. The stored
// 1/F then ticks both boxes.
TEST_F(GospodarkaMagazynowa, TwoCheckBoxesRowByRow) {
  company(1, false);
  rt::ClassObject* cls = OPCJEGOSPODARKIMAGAZYNOWEJ();
  EXPECT_EQ(cls->name(), "OpcjeGospodarkiMagazynowej");
  EXPECT_EQ(cls->sendClass("count"), rt::Value(2));
  EXPECT_EQ(cls->sendClass("scope"), rt::Value("USTAW"));
  OpcjeGospodarkiMagazynowej& page = open();
  const core::DriverPage& opened = m_driver->pages()[0];
  EXPECT_EQ(opened.endLine, opened.startLine - 60);
  const double y = opened.startLine;
  const testing_pages::ExpectedChild expected[] = {
      {"PoleZaznaczenia", "Kartoteka towarów", {10, y}, {0, 0}, {}},
      {"PoleZaznaczenia", "Gospodarka magazynowa", {10, y - 30}, {0, 0}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(page, expected));
  EXPECT_EQ(state(page), "xx");
}

// Mode 0 means that nothing was chosen yet, so loading asks. Yes stores 1 and no stores 2, in both
// cases with BEZ_KT false, so the catalogue box comes up ticked whatever the answer.
TEST_F(GospodarkaMagazynowa, TheFirstRunQuestionStoresTheAnswerInEveryYear) {
  struct Case {
    bool answer;
    std::vector<std::string> stored;
    const char* state;
  };
  const Case cases[] = {
      {true, {"1/F", "1/F", "1/F"}, "xx"},
      {false, {"2/F", "2/F", "2/F"}, "x-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The case before left a chosen mode in these files, and with mode 1 or 2 in them the question
    // would not come up.
    for (int y : m_years) std::filesystem::remove(firma(y));
    company(0, false);
    dialogs().clear();
    m_companyChosen = 0;
    // Queued ahead of open(), since the page asks while it is being loaded.
    dialogs().answer(c.answer);
    OpcjeGospodarkiMagazynowej& page = open();
    EXPECT_EQ(dialogs().questions(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(stored(), c.stored);
    EXPECT_EQ(state(page), c.state);
    EXPECT_EQ(m_companyChosen, 1);
    // The values kept from loading are those read, so saving writes again.
    m_opened.clear();
    EXPECT_TRUE(m_driver->confirm());
    // Four openings for three years: the open year's FIRMA by its plain name, then each year by
    // its full path, which meets 2026 a second time.
    EXPECT_EQ(m_opened.size(), 4u);

    // The first choice is in the history once for every year, and saving the
    // same mode again adds nothing.
    const core::ChangeJournal journal(root());
    std::vector<core::JournalChange> recorded;
    for (const auto& e : journal.read().entries) recorded.push_back(e.change);
    std::vector<core::JournalChange> expected;
    // The open year first, then every year in order (the open one is met
    // again and is already set).
    for (int y : {2026, 2024, 2025}) {
      expected.push_back({"Gospodarka magazynowa, rok " + std::to_string(y),
                          "Gospodarka magazynowa", "nie wybrano", c.answer ? "tak" : "nie"});
    }
    EXPECT_EQ(recorded, expected);
    // The next case reads the journal from its start, so entries of this one would show up among
    // its changes.
    std::filesystem::remove(journal.file());
  }
}

// 7 is neither of the two modes and is treated like 0: the question is asked and the yes is stored
// as 1.
TEST_F(GospodarkaMagazynowa, WithoutWybierzTaFirmeThePageGoesOn) {
  company(7, false);
  host().removeFunction("WybierzTaFirme");
  dialogs().yes();
  OpcjeGospodarkiMagazynowej& page = open();
  EXPECT_EQ(state(page), "xx");
  EXPECT_EQ(stored(), (std::vector<std::string>{"1/F", "1/F", "1/F"}));
}

TEST_F(GospodarkaMagazynowa, NoWarehouseManagementWithoutACatalogue) {
  // Loaded: a company stored with warehouse management but no catalogue (as
  // saved before the boxes were tied) comes up consistent.
  company(1, true);
  OpcjeGospodarkiMagazynowej& page = open();
  EXPECT_EQ(state(page), "-_");
  struct Step {
    const char* box;  // 'k' catalogue, 'g' warehouse
    const char* after;
  };
  // Clearing the catalogue also clears and disables the warehouse box. Ticking it again only
  // enables that box: the last step gives "x-", not "xx", so the earlier tick is not brought back.
  const Step steps[] = {{"k", "x-"}, {"g", "xx"}, {"k", "-_"}, {"k", "x-"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.box);
    auto& box = *s.box == 'k' ? page.oKartotekaTowarow : page.oGospodarkaMagazynowa;
    box->userTick();
    EXPECT_EQ(state(page), s.after);
  }
  page.oKartotekaTowarow->userTick();  // "-_"
  EXPECT_TRUE(m_driver->confirm());
  // The company came in as 1/T and leaves as 2/T, so the contradictory pair is gone from all the
  // years once the page is saved.
  EXPECT_EQ(stored(), (std::vector<std::string>{"2/T", "2/T", "2/T"}));
}

TEST_F(GospodarkaMagazynowa, SavingWritesEveryYearOnlyWhenSomethingChanged) {
  company(1, false);
  OpcjeGospodarkiMagazynowej& page = open();
  // Loading has opened FIRMA already, and only the openings made by confirm() are of interest
  // here.
  m_opened.clear();
  EXPECT_TRUE(m_driver->confirm());
  EXPECT_TRUE(m_opened.empty()) << "unchanged: nothing opened, nothing written";

  // Only the catalogue changes: both fields go into every year; the open
  // year first, then each available year by its full path.
  page.oKartotekaTowarow->userTick();
  EXPECT_TRUE(m_driver->confirm());
  const std::string root = rootText();
  EXPECT_EQ(m_opened, (std::vector<std::string>{"FIRMA", root + "2024/FIRMA", root + "2025/FIRMA",
                                                root + "2026/FIRMA"}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"2/T", "2/T", "2/T"}));
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(GospodarkaMagazynowa, AYearLockedElsewhereIsNamedWhileTheOthersAreWritten) {
  company(1, false);
  OpcjeGospodarkiMagazynowej& page = open();
  // A second handle plays the other workstation: its record lock keeps the page out of 2025
  // although both run in one process.
  auto other = tables::DbfTable::open(firma(2025));
  other->goTop();
  ASSERT_TRUE(other->lockRecord());
  page.oGospodarkaMagazynowa->userTick();
  // Confirming succeeds even though one year was left out; the user learns of it from the message
  // alone.
  EXPECT_TRUE(m_driver->confirm());
  // Closing the handle gives the lock back before the files are read.
  other.reset();
  EXPECT_EQ(stored(), (std::vector<std::string>{"2/F", "1/F", "2/F"}));
  EXPECT_EQ(
      dialogs().messages(),
      std::vector<std::string>{OpcjeGospodarkiMagazynowej::komunikatLatNiezmienionych({"2025"})});
  EXPECT_EQ(OpcjeGospodarkiMagazynowej::komunikatLatNiezmienionych({"2025"}),
            "Trybu pracy (gospodarka magazynowa, kartoteka towarów) nie zmieniono w roku 2025, "
            "ponieważ dane firmy są w tej chwili edytowane na innym stanowisku albo nie można ich "
            "otworzyć. W pozostałych latach zmiana została zapisana. Zapisz ustawienia ponownie "
            "później, aby tryb był ten sam w każdym roku.");
}

// Starts from 1/T and passes only the warehouse argument. BEZ_KT turning to F in each year shows
// that the missing second argument counts as a catalogue being kept. The call needs no page and
// returns the class object itself.
TEST_F(GospodarkaMagazynowa, ClassMethodTakesTheCatalogueAsMaintainedWhenLeftOut) {
  company(1, true);
  rt::Args args{false};
  EXPECT_EQ(OPCJEGOSPODARKIMAGAZYNOWEJ()->sendClass("zapiszDoBazyDanych", args).asObject().get(),
            OPCJEGOSPODARKIMAGAZYNOWEJ());
  EXPECT_EQ(stored(), (std::vector<std::string>{"2/F", "2/F", "2/F"}));
}

}  // namespace
