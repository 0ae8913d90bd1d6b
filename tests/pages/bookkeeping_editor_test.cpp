/*
 * Drives the posting-rules window as a user would: it loads the bookkeeping page, opens the window
 * through the page's button, and presses, chooses and closes from there. The page owns the window,
 * the window holds a browser on REGKS and four buttons, and editing goes on in a separate dialog
 * found on top of the window stack. Results are checked both in the browser's rows and in the
 * REGKS file, read through a second handle. Tests that open the window several times must first
 * remove the two tables and empty the button list.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/common/prosta_przegladarka.h"
#include "host/common/work_areas.h"
#include "host/foundation/edycja_reguly_ksiegowan.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "pages/bookkeeping/opcje_ksiegowania.h"
#include "tests/fixtures/company_fixture.h"

namespace {

using common::ProstaPrzegladarka;
using foundation::EdycjaRegulyKsiegowan;
using pages::OpcjeKsiegowania;
using testing_host::Record;

const char* const kDeleteQuestion = "Czy chcesz usunąć regułę automatycznego księgowania?";

// Keeps the page, its window, the browser and the buttons of the latest open call, so the tests
// can work on them directly.
class EdytorRegul : public testing_host::CompanyFixture {
 protected:
  void TearDown() override {
    // A test may end with the rules window or a rule dialog still shown, so these go before the
    // base class cleans up.
    for (auto& w : core::Windows::of(host()).shown()) w->destroy();
    CompanyFixture::TearDown();
  }

  // The company with the two automatic check boxes as given, and its rules.
  void company(bool ksieguj, bool rozrachunki, const std::vector<Record>& rules) {
    // MAG_KS 0 with MAG_ROZ 1 leaves both automatic check boxes enabled, so the two flags reach
    // the page as given.
    makeTable(tables::firmaLayout(),
              {{{"MAG_KS", 0}, {"MAG_ROZ", 1}, {"MAG_KSA", ksieguj}, {"MAG_ROZA", rozrachunki}}});
    makeTable(tables::regksLayout(), rules);
  }

  static std::vector<Record> threeRules() {
    // The spaces around "netto > 0" are there to show that the browser trims the condition. KP
    // leaves WARUNEK and ROZRACH unset.
    return {{{"SYMBOL", "FV"},
             {"WARUNEK", "  netto > 0  "},
             {"KONTO", 201},
             {"ROZRACH", 1},
             {"OPIS", "Sprzedaż towarów"}},
            {{"SYMBOL", "FZ"},
             {"WARUNEK", "zakup"},
             {"KONTO", 202},
             {"ROZRACH", 2},
             {"OPIS", "Zakup towarów"}},
            {{"SYMBOL", "KP"}, {"KONTO", 100}, {"OPIS", "Wpłata"}}};
  }

  // Loads the page and opens the editor through the rules button.
  void open(bool ksieguj, bool rozrachunki, const std::vector<Record>& rules = threeRules()) {
    company(ksieguj, rozrachunki, rules);
    m_page = std::dynamic_pointer_cast<OpcjeKsiegowania>(OPCJEKSIEGOWANIA()->newObject());
    double nY = 400;
    // The fields have to exist before wczytaj can fill them.
    m_page->tworzPola(nY);
    m_page->wczytaj();
    // With both automatic boxes unticked the button is disabled and would refuse the press, so the
    // page's handler is sent directly. This is how the case without either column gets its window.
    if (m_page->oPrzyciskRegulyKsiegowania->isEnabled()) {
      ASSERT_TRUE(m_page->oPrzyciskRegulyKsiegowania->userPress());
    } else {
      rt::Args none;
      m_page->send("ksiegowanieAutomatyczne", none);
    }
    m_okno = m_page->oknoRegul();
    // ASSERT macros return from the function they stand in, which is why open returns void and
    // hands its results over in members.
    ASSERT_TRUE(m_okno);
    // The window's children are told apart by type. Buttons are appended to m_buttons, so a test
    // that opens twice without clearing it would count eight and fail the check for four.
    for (const auto& w : m_okno->drawingArea()->children()) {
      if (auto b = std::dynamic_pointer_cast<ProstaPrzegladarka>(w)) m_browser = b;
      if (auto b = std::dynamic_pointer_cast<core::PrzyciskZIkona>(w)) m_buttons.push_back(b);
    }
    ASSERT_TRUE(m_browser);
    ASSERT_EQ(m_buttons.size(), 4u);
  }

  // Returns a reference, so an unknown caption throws instead of giving the test a null pointer.
  core::PrzyciskZIkona& button(const std::string& caption) {
    for (auto& b : m_buttons) {
      if (b->caption() == caption) return *b;
    }
    throw std::runtime_error("no button " + caption);
  }

  // Null when no rule dialog is shown, which the tests use to see that nothing opened. Each call
  // looks again, so a pointer kept from an earlier call may be to a dialog already closed.
  std::shared_ptr<EdycjaRegulyKsiegowan> dialog() {
    return core::Windows::of(host()).top<EdycjaRegulyKsiegowan>();
  }

  std::vector<std::string> symbols() {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < m_browser->rows().size(); ++r)
      out.push_back(m_browser->cellText(r, 0));
    return out;
  }

  // Reads the file through its own handle, independent of the browser's work area, so it shows
  // what was really stored. The walk passes over deleted records: after one of three rules is
  // deleted it counts 2.
  std::uint32_t liveRules() {
    auto t = tables::DbfTable::open(path("REGKS"));
    std::uint32_t n = 0;
    for (t->goTop(); !t->eof(); t->skip()) ++n;
    return n;
  }

  std::shared_ptr<OpcjeKsiegowania> m_page;
  std::shared_ptr<core::OknoModalne> m_okno;
  // Sharing ownership keeps the browser object alive after its window is gone, so a test can still
  // ask whether it was destroyed.
  std::shared_ptr<ProstaPrzegladarka> m_browser;
  std::vector<std::shared_ptr<core::PrzyciskZIkona>> m_buttons;
};

TEST_F(EdytorRegul, WindowBrowserAndButtons) {
  open(true, true);
  EXPECT_EQ(m_okno->caption(), "Reguły księgowania automatycznego przy użyciu konta księgowego");
  EXPECT_EQ(m_okno->currentSize(), (core::Size{580, 360}));
  EXPECT_TRUE(core::Windows::of(host()).isShown(*m_okno));
  EXPECT_EQ(m_browser->currentPos(), (core::Point{10, 45}));
  EXPECT_EQ(m_browser->currentSize(), (core::Size{560, 305}));
  EXPECT_EQ(m_browser->Wiersze, 2);
  EXPECT_EQ(m_browser->leftFrozen(), std::vector<int>{1});
  ASSERT_NE(m_browser->workSpace(), 0);
  EXPECT_EQ(common::workAreas().table(m_browser->workSpace())->name(), "REGKS");
  EXPECT_EQ(m_browser->rows().size(), 3u);
  EXPECT_EQ(m_browser->currentRow(), 0);

  struct Button {
    const char* caption;
    double x;
    int icon;
    rt::Value help;
  };
  // The buttons are 100 wide with gaps of 10, so x grows by 110. The row runs from 75 to 505 in a
  // window 580 wide, which leaves 75 on either side.
  const Button expected[] = {{"Nowy", 75, 6, {}},
                             {"Edytuj", 185, 8, 1330},
                             {"Usuń", 295, 12, 1331},
                             {"Zamknij", 405, 9, 1329}};
  // The index also fixes the order in which the window adds its buttons.
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].caption);
    EXPECT_EQ(m_buttons[i]->caption(), expected[i].caption);
    EXPECT_EQ(m_buttons[i]->currentPos(), (core::Point{expected[i].x, 10}));
    EXPECT_EQ(m_buttons[i]->currentSize(), (core::Size{100, 25}));
    EXPECT_EQ(m_buttons[i]->icon(), expected[i].icon);
    EXPECT_EQ(m_buttons[i]->helpLink(), expected[i].help);
  }
}

TEST_F(EdytorRegul, ColumnsFollowTheAutomaticCheckBoxes) {
  struct Column {
    std::string heading;
    double width;
    const char* type;
    bool searchable;
  };
  const Column symbol{"Symbol\rdokumentu", 10, "C", true};
  const Column warunek{"Warunek", 25, "C", true};
  const Column konto{"Księgowanie", 10, "N", false};
  const Column rozrach{"Rozrachunki", 10, "N", false};
  const Column opis{"Opis zdarzenia\rgospodarczego", 30, "C", false};
  struct Case {
    bool ksieguj;
    bool rozrachunki;
    std::vector<Column> columns;
    std::vector<rt::Value> firstRow;
  };
  // The posting column depends on the first flag and the settlements column on the second; the
  // other three are there in each case. OPIS comes padded to 60 characters: "Sprzedaż towarów" has
  // 16, so 44 spaces follow. SYMBOL keeps its padding too, while the condition is trimmed.
  const Case cases[] = {
      {true,
       true,
       {symbol, warunek, konto, rozrach, opis},
       {"FV        ", "netto > 0", 201, 1, "Sprzedaż towarów" + std::string(44, ' ')}},
      {true,
       false,
       {symbol, warunek, konto, opis},
       {"FV        ", "netto > 0", 201, "Sprzedaż towarów" + std::string(44, ' ')}},
      {false,
       true,
       {symbol, warunek, rozrach, opis},
       {"FV        ", "netto > 0", 1, "Sprzedaż towarów" + std::string(44, ' ')}},
      {false,
       false,
       {symbol, warunek, opis},
       {"FV        ", "netto > 0", "Sprzedaż towarów" + std::string(44, ' ')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ksieguj) + std::to_string(c.rozrachunki));
    // Each round makes both tables afresh with other flags, so the files of the round before are
    // removed first.
    std::filesystem::remove(path("FIRMA"));
    std::filesystem::remove(path("REGKS"));
    m_buttons.clear();
    open(c.ksieguj, c.rozrachunki);
    const auto& cols = m_browser->columns();
    ASSERT_EQ(cols.size(), c.columns.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
      EXPECT_EQ(cols[i].heading, c.columns[i].heading);
      EXPECT_EQ(cols[i].width, c.columns[i].width);
      EXPECT_EQ(cols[i].type, c.columns[i].type);
      EXPECT_EQ(cols[i].searchable, c.columns[i].searchable);
    }
    // The cells are compared as values, so the account has to be the number 201 and not its text.
    EXPECT_EQ(m_browser->rows().at(0).cells, c.firstRow);
    // Closing the window also closes REGKS, so the next round can replace the file.
    m_okno->userClose();
  }
}

TEST_F(EdytorRegul, ChoosingARowAndEdytujOpenTheSameRule) {
  open(true, false);
  // Row index 1 is the second record, FZ.
  ASSERT_TRUE(m_browser->userChoose(1));
  auto chosen = dialog();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->caption(), "Edycja reguły księgowania automatycznego");
  EXPECT_EQ(chosen->recno(), 2u);
  EXPECT_EQ(chosen->workArea(), m_browser->workSpace());
  EXPECT_EQ(chosen->poleSymbol().text(), "FZ");
  EXPECT_TRUE(chosen->poleKonto().isVisible()) << "automatic posting is ticked on the page";
  EXPECT_FALSE(chosen->poleRozrach().isVisible());
  // The first dialog must be gone before the next press, or dialog() could find it again. The
  // pointer kept in chosen still lets its caption and work area be compared below.
  chosen->anuluj();

  ASSERT_TRUE(button("Edytuj").userPress());
  auto pressed = dialog();
  ASSERT_TRUE(pressed);
  EXPECT_NE(pressed, chosen);
  EXPECT_EQ(pressed->caption(), chosen->caption());
  EXPECT_EQ(pressed->recno(), 2u) << "the row chosen before stays current";
  EXPECT_EQ(pressed->workArea(), chosen->workArea());
  EXPECT_EQ(pressed->poleSymbol().text(), "FZ");
}

TEST_F(EdytorRegul, ConfirmedRulesShowWithoutReopening) {
  // Only settlements are automatic here, so the dialogs show the settlements field and hide the
  // account.
  open(false, true);
  ASSERT_TRUE(button("Nowy").userPress());
  auto nowa = dialog();
  ASSERT_TRUE(nowa);
  EXPECT_EQ(nowa->caption(), "Nowa reguła księgowania automatycznego");
  // A rule not yet stored has no record number; an edited one carries that of its row.
  EXPECT_FALSE(nowa->recno().has_value());
  EXPECT_FALSE(nowa->poleKonto().isVisible());
  EXPECT_TRUE(nowa->poleRozrach().isVisible());
  nowa->poleSymbol().userSetText("WZ");
  nowa->poleRozrach().userSetText("3");
  ASSERT_TRUE(nowa->przyciskZapisz().userPress());
  // The new record is appended after KP and shows up as the last row, although the window was
  // never closed.
  EXPECT_EQ(symbols(),
            (std::vector<std::string>{"FV        ", "FZ        ", "KP        ", "WZ        "}));
  EXPECT_EQ(m_browser->currentRow(), 3) << "the new rule is current";

  ASSERT_TRUE(m_browser->userChoose(0));
  dialog()->poleOpis().userSetText("Sprzedaż usług");
  ASSERT_TRUE(dialog()->zatwierdz());
  // Without the posting column the order is symbol, condition, settlements, description, so the
  // description is column 3. "Sprzedaż usług" has 14 characters and is padded with 46 spaces to
  // 60.
  EXPECT_EQ(m_browser->cellText(0, 3), "Sprzedaż usług" + std::string(46, ' '));
  EXPECT_EQ(m_browser->currentRow(), 0);
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(EdytorRegul, DeleteAsksFirst) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    std::filesystem::remove(path("FIRMA"));
    std::filesystem::remove(path("REGKS"));
    // Forgets the question of the first round, so that exactly one is expected in each.
    dialogs().clear();
    m_buttons.clear();
    open(true, true);
    ASSERT_TRUE(m_browser->userMoveTo(1));
    // The answer has to be set before the press, because the question is asked and answered while
    // the button's handler runs.
    dialogs().answer(yes);
    ASSERT_TRUE(button("Usuń").userPress());
    EXPECT_EQ(dialogs().questions(), std::vector<std::string>{kDeleteQuestion});
    if (yes) {
      EXPECT_EQ(symbols(), (std::vector<std::string>{"FV        ", "KP        "}));
      EXPECT_EQ(m_browser->currentRow(), 1) << "the next rule takes the deleted one's place";
      EXPECT_EQ(liveRules(), 2u);
    } else {
      EXPECT_EQ(symbols(), (std::vector<std::string>{"FV        ", "FZ        ", "KP        "}));
      EXPECT_EQ(m_browser->currentRow(), 1);
      EXPECT_EQ(liveRules(), 3u);
    }
    m_okno->userClose();
  }
}

TEST_F(EdytorRegul, RuleLockedElsewhereIsNotDeleted) {
  open(true, true);
  // A second handle on the same file plays the other workstation. Record 3 is KP, the last row,
  // which is where the move by 5 below ends up.
  auto other = tables::DbfTable::open(path("REGKS"));
  other->goTo(3);
  ASSERT_TRUE(other->lockRecord());
  ASSERT_TRUE(m_browser->userMove(5));
  EXPECT_EQ(m_browser->currentRow(), 2) << "moving stops at the last row";
  // The user agrees to the deletion, so only the lock can stop it.
  dialogs().yes();
  ASSERT_TRUE(button("Usuń").userPress());
  EXPECT_EQ(dialogs().messages(),
            std::vector<std::string>{"Ta reguła jest w tej chwili edytowana na innym stanowisku, "
                                     "dlatego nie została usunięta. Spróbuj ponownie za chwilę."});
  other->unlockRecord();
  EXPECT_EQ(liveRules(), 3u);
  EXPECT_EQ(m_browser->rows().size(), 3u);
}

TEST_F(EdytorRegul, EditAndDeleteWithoutRulesDoNothing) {
  // An empty rule list overrides the default three; REGKS exists but has no records.
  open(true, true, {});
  EXPECT_TRUE(m_browser->rows().empty());
  EXPECT_EQ(m_browser->currentRow(), -1);
  // Both buttons stay enabled and accept the press. With no current row their handlers stop before
  // a dialog is opened or the question asked, as the empty dialog record shows.
  ASSERT_TRUE(button("Edytuj").userPress());
  ASSERT_TRUE(button("Usuń").userPress());
  EXPECT_FALSE(dialog());
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(EdytorRegul, ClosingTheWindowClosesRegksOnce) {
  enum class Way { CloseBox, ZamknijButton };
  for (Way way : {Way::CloseBox, Way::ZamknijButton}) {
    SCOPED_TRACE(way == Way::CloseBox ? "close box" : "Zamknij");
    std::filesystem::remove(path("FIRMA"));
    std::filesystem::remove(path("REGKS"));
    // ObrotyD is still open when a round ends, so it is closed before its file is removed and made
    // again.
    common::workAreas().closeAll();
    m_buttons.clear();
    // A table the host keeps open: closing REGKS twice would reach it.
    std::filesystem::remove(path("ObrotyD"));
    makeTable(tables::obrotyDLayout(), {});
    common::OtworzZbior("ObrotyD");
    const int other = common::Select();
    open(true, true);
    // The number is noted while the browser is alive, to look the area up after the window has
    // closed.
    const int regks = m_browser->workSpace();
    ASSERT_NE(regks, other);
    if (way == Way::CloseBox) {
      ASSERT_TRUE(m_okno->userClose());
    } else {
      ASSERT_TRUE(button("Zamknij").userPress());
    }
    EXPECT_EQ(common::workAreas().table(regks), nullptr) << "REGKS is closed";
    ASSERT_NE(common::workAreas().table(other), nullptr) << "nothing else was closed";
    EXPECT_TRUE(m_okno->isDestroyed());
    EXPECT_TRUE(core::Windows::of(host()).shown().empty());
    // The page lets go of the closed window, which allows the rules button to make a new one
    // below.
    EXPECT_EQ(m_page->oknoRegul(), nullptr);
    EXPECT_TRUE(m_browser->isDestroyed());
  }
  // The editor opens again afterwards, and goes with the page.
  ASSERT_TRUE(m_page->oPrzyciskRegulyKsiegowania->userPress());
  auto again = m_page->oknoRegul();
  ASSERT_TRUE(again);
  EXPECT_TRUE(core::Windows::of(host()).isShown(*again));
  int regks = 0;
  for (const auto& w : again->drawingArea()->children()) {
    if (auto b = std::dynamic_pointer_cast<ProstaPrzegladarka>(w)) regks = b->workSpace();
  }
  ASSERT_NE(common::workAreas().table(regks), nullptr);
  // Destroying the page takes the open window with it, and REGKS is closed on that way too.
  m_page->destroy();
  EXPECT_TRUE(again->isDestroyed());
  EXPECT_EQ(common::workAreas().table(regks), nullptr);
  EXPECT_TRUE(core::Windows::of(host()).shown().empty());
}

}  // namespace
