/*
 * Drives the dialog that adds or edits one automatic bookkeeping rule in the REGKS table. The
 * fixture builds a table of two rules, opens it as a work area and hands that area to each dialog;
 * a test then fills fields as a user would, confirms or cancels, and reads the file back through a
 * separate reader. A counter fed by the dialog's confirmation callback tells whether the caller
 * would have been notified. The table must be open before a dialog is made, since the dialog works
 * on the area number it is given.
 */
#include "host/foundation/edycja_reguly_ksiegowan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/company_fixture.h"

namespace {

using foundation::EdycjaRegulyKsiegowan;
using testing_host::Record;

// Record 1 has all five fields filled; record 2 leaves WARUNEK and ROZRACH out, so it reads back
// as an empty text and, unless changed, no settlement account.
class EdycjaReguly : public testing_host::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // The blanks around "netto>0" are deliberate: the loading test expects the dialog to show the
    // condition without them.
    makeTable(tables::regksLayout(), {{{"SYMBOL", "FV"},
                                       {"WARUNEK", "  netto>0 "},
                                       {"KONTO", 201},
                                       {"ROZRACH", 1},
                                       {"OPIS", "Sprzedaż"}},
                                      {{"SYMBOL", "FZ"}, {"KONTO", 202}, {"OPIS", "Zakup"}}});
    m_area = common::OtworzZbior("REGKS");
  }
  // Some tests end with their dialog still open, for example the loading test. Such windows are
  // destroyed here first, while the host they are registered with is still in place.
  void TearDown() override {
    for (auto& w : core::Windows::of(host()).shown()) w->destroy();
    CompanyFixture::TearDown();
  }
  std::filesystem::path regksPath() const { return path("REGKS"); }

  // The fields of record `recno` as a fresh reader of the file sees them.
  Record stored(std::uint32_t recno) {
    // A second handle on the file sees what has really been written, not what the dialog's own
    // work area may hold.
    auto t = tables::DbfTable::open(regksPath());
    t->goTo(recno);
    Record r;
    for (const char* f : {"SYMBOL", "WARUNEK", "KONTO", "ROZRACH", "OPIS"}) {
      rt::Value v = t->get(f);
      // Character fields of a DBF table are padded with blanks to their full width, so texts are
      // trimmed before they are compared; numbers pass unchanged.
      r[f] = v.isText() ? rt::Value(common::trim(v.asText())) : v;
    }
    return r;
  }
  std::uint32_t storedCount() { return tables::DbfTable::open(regksPath())->recordCount(); }

  // An empty `recno` means a new rule, a number means editing that record. The two flags decide
  // whether the account field and the settlement field are shown, so a test picks here which of
  // them takes part in saving.
  std::shared_ptr<EdycjaRegulyKsiegowan> open(std::optional<std::uint32_t> recno, bool ksieguj,
                                              bool rozrachunki) {
    auto d = EdycjaRegulyKsiegowan::make("Tytuł", m_area, recno);
    d->ksiegujAutomatycznie(ksieguj);
    d->rozrachunkiAutomatycznie(rozrachunki);
    // The callback holds a pointer to the fixture and counts confirmations; cancelled and refused
    // dialogs must leave the count at zero.
    d->bNaOk = rt::Value(rt::Callback([this](rt::Args&) {
      ++m_confirmed;
      return rt::Value();
    }));
    return d;
  }

  int m_area = 0;
  int m_confirmed = 0;
};

TEST_F(EdycjaReguly, ClassesAreFoundByNameAfterTheModuleIsCalled) {
  // The module function is called before the class is looked up by name. The lookup itself uses a
  // lower-case spelling.
  host().callFunction("KsiegowanieAutomatyczne");
  rt::ClassObject* cls = rt::findClass("edycjaregulyksiegowan");
  ASSERT_NE(cls, nullptr);
  // The third argument is the record number; an empty value there must arrive as "no record", that
  // is, a new rule.
  rt::Args args{"Nowa reguła", m_area, rt::Value(), rt::Value()};
  auto w = core::Widget::newWithArgs(*cls, args);
  auto d = std::dynamic_pointer_cast<EdycjaRegulyKsiegowan>(w);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->caption(), "Nowa reguła");
  EXPECT_TRUE(core::Windows::of(host()).isShown(*d)) << "the dialog shows itself";
  EXPECT_FALSE(d->recno().has_value());
  // With bookkeeping switched on by name and settlements left alone, just the account field
  // becomes visible.
  w->call("ksiegujAutomatycznie", true);
  EXPECT_TRUE(d->poleKonto().isVisible());
  EXPECT_FALSE(d->poleRozrach().isVisible());
}

TEST_F(EdycjaReguly, EditLoadsTheRuleAndShowsOnlyTheAutomaticFields) {
  // Flags false and true: the account field must be hidden and the settlement field shown with its
  // stored 1.
  auto d = open(1, false, true);
  EXPECT_EQ(d->poleSymbol().text(), "FV");
  EXPECT_EQ(d->poleWarunek().text(), "netto>0");
  EXPECT_EQ(d->poleRozrach().number(), 1);
  EXPECT_EQ(d->poleOpis().text(), "Sprzedaż");
  EXPECT_FALSE(d->poleKonto().isShowing());
  EXPECT_TRUE(d->poleRozrach().isShowing());
  // Making the dialog must leave the rules table as the selected work area.
  EXPECT_EQ(common::workAreas().selected(), m_area);
}

TEST_F(EdycjaReguly, ConfirmedEditWritesTheRecordButNotHiddenFields) {
  // Record 2 holds account 202 and the account field is hidden here. After saving it must still be
  // 202, while the visible settlement field goes from unset to 7.
  auto d = open(2, false, true);
  ASSERT_TRUE(d->poleSymbol().userSetText("FZK"));
  ASSERT_TRUE(d->poleRozrach().userSetText("7"));
  // The real button is pressed instead of calling the confirm method, so the wiring between them
  // is covered as well.
  ASSERT_TRUE(d->przyciskZapisz().userPress());
  EXPECT_EQ(
      stored(2),
      (Record{
          {"SYMBOL", "FZK"}, {"WARUNEK", ""}, {"KONTO", 202}, {"ROZRACH", 7}, {"OPIS", "Zakup"}}));
  EXPECT_EQ(m_confirmed, 1);
  EXPECT_TRUE(d->isDestroyed());
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(EdycjaReguly, NewRuleIsAppended) {
  // No record number: confirming has to append, taking the table from two records to three.
  auto d = open(std::nullopt, true, true);
  d->poleSymbol().userSetText("KP");
  d->poleWarunek().userSetText("gotówka");
  d->poleKonto().userSetText("100");
  d->poleOpis().userSetText("Wpłata");
  ASSERT_TRUE(d->zatwierdz());
  EXPECT_EQ(storedCount(), 3u);
  // The settlement field is shown but never filled in, and it is stored as 0.
  EXPECT_EQ(stored(3), (Record{{"SYMBOL", "KP"},
                               {"WARUNEK", "gotówka"},
                               {"KONTO", 100},
                               {"ROZRACH", 0},
                               {"OPIS", "Wpłata"}}));
  EXPECT_EQ(common::RecNo(), 3u) << "the new rule is the current record of the area";
  EXPECT_EQ(m_confirmed, 1);
}

// Every case starts a fresh dialog, spoils one field and names that field as the widget that must
// get the focus. Refusal must leave the dialog open, the file at two records and the callback
// uncalled.
TEST_F(EdycjaReguly, RefusedInputKeepsTheDialogOpenWithAMessage) {
  struct Case {
    const char* name;
    // Returns the widget at fault, a reference into the dialog passed in, so it is valid only
    // while that dialog lives.
    std::function<core::Widget&(EdycjaRegulyKsiegowan&)> prepare;
    std::string message;
  };
  const Case cases[] = {
      {"no symbol",
       [](EdycjaRegulyKsiegowan& d) -> core::Widget& {
         // Blanks alone count as no symbol.
         d.poleSymbol().userSetText("   ");
         return d.poleSymbol();
       },
       "Podaj symbol dokumentu, którego dotyczy reguła."},
      {"negative account",
       [](EdycjaRegulyKsiegowan& d) -> core::Widget& {
         d.poleSymbol().userSetText("FV");
         // The value is set from code here, not typed, so the check made on confirming is what has
         // to catch it.
         d.poleKonto().ustawDana(-3);
         return d.poleKonto();
       },
       "W polu „Księgowanie” podaj liczbę całkowitą, nie mniejszą od zera."},
      {"account too long",
       [](EdycjaRegulyKsiegowan& d) -> core::Widget& {
         d.poleSymbol().userSetText("FV");
         // Eleven digits, one more than the limit of ten.
         d.poleKonto().ustawDana(12345678901.0);
         return d.poleKonto();
       },
       "W polu „Księgowanie” można podać najwyżej 10 cyfr."},
      {"symbol too long",
       [](EdycjaRegulyKsiegowan& d) -> core::Widget& {
         // Eleven letters, again one over the limit.
         d.poleSymbol().ustawDana("ABCDEFGHIJK");
         return d.poleSymbol();
       },
       "Symbol dokumentu może mieć najwyżej 10 znaków."},
      {"a character the table cannot store",
       [](EdycjaRegulyKsiegowan& d) -> core::Widget& {
         d.poleSymbol().userSetText("FV");
         // The text is short enough; it is the euro sign that has no place in the table's code
         // page.
         d.poleOpis().userSetText("Sprzedaż za 10 €");
         return d.poleOpis();
       },
       "W polu „Opis zdarzenia” jest znak „€”, którego nie można zapisać w regułach "
       "księgowania."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs().clear();
    auto d = open(std::nullopt, true, true);
    core::Widget& bad = c.prepare(*d);
    EXPECT_FALSE(d->zatwierdz());
    EXPECT_EQ(dialogs().messages(), std::vector<std::string>{c.message});
    // Compared by address: the focus must be on the very widget at fault, not just on one with the
    // same content.
    EXPECT_EQ(focusedWidget(), &bad);
    EXPECT_FALSE(d->isDestroyed());
    EXPECT_EQ(m_confirmed, 0);
    EXPECT_EQ(storedCount(), 2u);
    // Closes the refused dialog so that the next case does not start with it still on screen.
    d->anuluj();
  }
}

TEST_F(EdycjaReguly, RuleLockedElsewhereIsNotWritten) {
  // A second handle on the same file plays the other workstation and holds the lock on record 1
  // while the dialog tries to save.
  auto other = tables::DbfTable::open(regksPath());
  other->goTo(1);
  ASSERT_TRUE(other->lockRecord());
  auto d = open(1, true, false);
  d->poleOpis().userSetText("Zmieniony");
  EXPECT_FALSE(d->zatwierdz());
  EXPECT_EQ(dialogs().messages(),
            std::vector<std::string>{
                "Ta reguła jest w tej chwili edytowana na innym stanowisku, dlatego zmiany nie "
                "zostały zapisane. Spróbuj zapisać je ponownie za chwilę."});
  EXPECT_FALSE(d->isDestroyed());
  EXPECT_EQ(m_confirmed, 0);
  other->unlockRecord();
  // Checked after the lock is gone but before the second attempt, so it shows that the refused
  // save left the old text alone.
  EXPECT_EQ(stored(1).at("OPIS"), rt::Value("Sprzedaż"));
  // Nothing is typed again: the dialog must have kept the user's text through the refusal.
  EXPECT_TRUE(d->zatwierdz()) << "once the other workstation is done, the same dialog saves";
  EXPECT_EQ(stored(1).at("OPIS"), rt::Value("Zmieniony"));
}

// Both ways out are tried, the cancel button and the window's close box, each with a changed field
// that must be dropped without a message to the caller.
TEST_F(EdycjaReguly, CancelAndCloseBoxWriteNothing) {
  auto d = open(1, true, true);
  d->poleOpis().userSetText("Nie zapisuj");
  ASSERT_TRUE(d->przyciskAnuluj().userPress());
  EXPECT_TRUE(d->isDestroyed());
  auto e = open(1, true, true);
  e->poleOpis().userSetText("Nie zapisuj");
  ASSERT_TRUE(e->userClose());
  EXPECT_TRUE(e->isDestroyed());
  EXPECT_EQ(stored(1).at("OPIS"), rt::Value("Sprzedaż"));
  EXPECT_EQ(m_confirmed, 0);
  EXPECT_TRUE(core::Windows::of(host()).shown().empty());
}

}  // namespace
