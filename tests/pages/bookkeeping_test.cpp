/*
 * Checks the bookkeeping page from its class registration and layout to loading, user input,
 * saving and snapshots. Most tests write one FIRMA record, build and load the page from it, act on
 * its fields and compare either a one-line state text or the record read back from the file. The
 * fields depend on each other, so a choice in one may clear, disable or move another, and loading
 * applies the same rules as the user's actions. Saving opens FIRMA in a work area of its own,
 * which must be closed and the caller's selection restored, whether the save succeeds or not.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/common/work_areas.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "opcje/page_list.h"
#include "pages/bookkeeping/opcje_ksiegowania.h"
#include "pages/framework/firma_zapis.h"
#include "tests/fixtures/company_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

using pages::OpcjeKsiegowania;
using testing_host::Record;

// Offers two views of the same settings: state() for what the page shows and stored() for what the
// file holds.
class Ksiegowanie : public testing_host::CompanyFixture {
 protected:
  std::filesystem::path firmaPath() const { return path("FIRMA"); }

  void company(const Record& values) { makeTable(tables::firmaLayout(), {values}); }

  Record stored() {
    // Reads through a separate handle, so neither the page nor the selected work area affects the
    // result.
    auto t = tables::DbfTable::open(firmaPath());
    t->goTop();
    Record r;
    // These are the same seven names that firmaRecord fills, so two Records can be compared whole.
    for (const char* f :
         {"MAG_KS", "MAG_ROZ", "MAG_ROZA", "MAG_KSA", "MAG_KSDF", "SCHEMATKS", "MAG_KSAW"}) {
      r[f] = t->get(f);
    }
    return r;
  }

  // With load false the page has its fields but no values from FIRMA, so no company table is
  // needed.
  std::shared_ptr<OpcjeKsiegowania> page(bool load = true) {
    auto p = std::dynamic_pointer_cast<OpcjeKsiegowania>(OPCJEKSIEGOWANIA()->newObject());
    rt::Args args{400};
    // tworzPola returns the page itself and writes the running line back into its argument, which
    // is why args is read again afterwards.
    EXPECT_EQ(p->send("tworzPola", args), rt::Value(std::static_pointer_cast<rt::Object>(p)));
    m_endLine = args[0].asNumber();
    if (load) p->send("wczytaj", m_none);
    return p;
  }

  // The page's state in one line: the two list items, then each check box
  // as 'x' ticked or '-' unticked, upper case ('X', '_') when disabled, in
  // the order: automatic posting, automatic settlements, precedence, issue
  // date, schemes; last the rules button, '+' enabled or '_' disabled.
  static std::string state(const OpcjeKsiegowania& p) {
    auto box = [](const core::PoleZaznaczenia& b) {
      if (b.isEnabled()) return b.checked() ? 'x' : '-';
      return b.checked() ? 'X' : '_';
    };
    std::string s = std::to_string(p.oSposobKsiegowania->selectedItem()) + "/" +
                    std::to_string(p.oRozrachunki->selectedItem()) + " ";
    s += box(*p.oKsiegujAutomatycznie);
    s += box(*p.oRozrachunkiAutomatycznie);
    s += box(*p.oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta);
    s += box(*p.oKsiegujDokumentyWDacieWystawienia);
    s += box(*p.oKsiegujSchematy);
    s += p.oPrzyciskRegulyKsiegowania->isEnabled() ? " +" : " _";
    return s;
  }

  // List values are stored from 0 while the page counts items from 1, so MAG_KS 2 shows as item 3.
  // The order also differs from state(): automatic settlements come before automatic posting here
  // and after it there. For example, (0, 1, false, true, true, false, true) shows as "1/2 x-xx-
  // +".
  Record firmaRecord(int ks, int roz, bool roza, bool ksa, bool ksdf, bool schematy, bool ksaw) {
    return {{"MAG_KS", ks},     {"MAG_ROZ", roz},        {"MAG_ROZA", roza}, {"MAG_KSA", ksa},
            {"MAG_KSDF", ksdf}, {"SCHEMATKS", schematy}, {"MAG_KSAW", ksaw}};
  }

  // An empty argument list to send; send is given a named object, since handlers may write to
  // their arguments.
  rt::Args m_none;
  double m_endLine = 0;
};

TEST_F(Ksiegowanie, ClassRegistryAndExports) {
  rt::ClassObject* cls = OPCJEKSIEGOWANIA();
  // A second call gives the same class object, so classes can be compared by pointer.
  EXPECT_EQ(cls, OPCJEKSIEGOWANIA());
  EXPECT_EQ(cls->name(), "OpcjeKsiegowania");
  EXPECT_EQ(cls->base()->name(), "OpcjeCustom");
  EXPECT_EQ(cls->sendClass("count"), rt::Value(10));
  EXPECT_EQ(cls->sendClass("scope"), rt::Value("UNKNOWN"));
  const auto& registry = opcje::pageClasses();
  // Stops the test before the two indexed reads below if the list is too short.
  ASSERT_GE(registry.size(), 2u);
  EXPECT_EQ(registry[0](), cls);
  EXPECT_EQ(registry[1]()->name(), "OpcjeNumeracjiFaktur");
}

TEST_F(Ksiegowanie, Layout) {
  auto p = page(false);
  EXPECT_EQ(m_endLine, 130) << "the last row does not lower the running line";
  // Entries stand in the order in which the page adds its children. Rows go down by 30 from 400.
  // The rules button at 235 is 35 high and so spans the rows at 250 and 220. The lists are 200
  // high and their upper edges lie 20 above their labels' positions: 190 + 200 = 390 for the label
  // at 370.
  const testing_pages::ExpectedChild expected[] = {
      {"Napis", "Księgowanie", {10, 400}, {560, 20}, {}, true},
      {"Napis", "Księgowanie", {10, 370}, {}, {}, true},
      {"PoleZwijane", "", {110, 190}, {460, 200}, 1324, true},
      {"Napis", "Rozrachunki", {10, 340}, {}, {}, true},
      {"PoleZwijane", "", {110, 160}, {460, 200}, 1325, true},
      {"PoleZaznaczenia",
       "Księguj dokumenty w dacie wystawienia faktury",
       {10, 310},
       {},
       1348,
       true},
      {"Napis", "Reguły księgowania", {10, 280}, {560, 20}, {}, true},
      {"PoleZaznaczenia",
       "Księguj dokumenty automatycznie według reguł księgowania",
       {10, 250},
       {},
       1326,
       false},
      {"PoleZaznaczenia",
       "Wprowadzaj rozrachunki automatycznie według reguł księgowania",
       {10, 220},
       {},
       1327,
       false},
      {"PrzyciskZIkona", "Reguły księgowania", {370, 235}, {200, 35}, {}, true},
      {"PoleZaznaczenia",
       "Reguły księgowania ważniejsze od ustawień kontrahenta",
       {10, 190},
       {},
       {},
       false},
      {"Napis", "Schematy księgowań", {10, 160}, {560, 20}, {}, true},
      {"PoleZaznaczenia",
       "Księguj dokumenty przy użyciu schematów księgowych (rozbij księgowane dokumenty na konta "
       "księgowe)",
       {10, 130},
       {},
       {},
       false},
  };
  // A mismatch ends the test here, so kids[0] is not read from a wrong or empty list.
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p, expected));
  const auto& kids = p->children();
  auto heading = std::dynamic_pointer_cast<core::Napis>(kids[0]);
  EXPECT_TRUE(heading->heading());
  EXPECT_EQ(p->oPrzyciskRegulyKsiegowania->icon(), 117);
  EXPECT_EQ(p->oPrzyciskRegulyKsiegowania->helpLink(), rt::Value(1328));
  const std::vector<std::string> methods = {"Księguj w tym samym programie",
                                            "Eksportuj dokumenty księgowe do innego programu",
                                            "Nie księguj dokumentów"};
  const std::vector<std::string> settlements = {
      "Wprowadzaj rozrachunki razem z dokumentem księgowym",
      "Wprowadzaj rozrachunki jako oddzielny dokument", "Nie wprowadzaj rozrachunków"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p->oSposobKsiegowania->items().at(i).text, methods[i]);
    EXPECT_EQ(p->oRozrachunki->items().at(i).text, settlements[i]);
  }
  // Before loading, the interlocks have not run: the rules button is still enabled although
  // neither automatic box is ticked.
  EXPECT_EQ(state(*p), "1/1 ___-_ +");
  EXPECT_THROW(p->get("oKsiegujSchematy"), rt::RuntimeError) << "members are internal";
}

TEST_F(Ksiegowanie, LoadingAppliesTheInterlocks) {
  struct Case {
    const char* name;
    Record firma;
    std::string state;
  };
  // The second case shows the most corrections. MAG_KS 2 is "not posted" and cannot go with
  // settlements entered together with the document, so item 1 becomes 2. Automatic posting, issue
  // date and schemes lose their ticks and are disabled, while the precedence box is disabled but
  // keeps its tick.
  const Case cases[] = {
      {"post here, settlements with the document",
       firmaRecord(0, 0, false, false, true, true, false), "1/1 ___xx _"},
      {"not posted with settlements together moves settlements",
       firmaRecord(2, 0, false, true, true, true, true), "3/2 _-X__ _"},
      {"schemes with automatic posting: posting wins, schemes enabled again",
       firmaRecord(0, 1, false, true, false, true, true), "1/2 x-x-- +"},
      {"export with separate settlements", firmaRecord(1, 1, true, false, false, true, false),
       "2/2 -x--_ +"},
      {"no settlements", firmaRecord(0, 2, true, false, false, false, true), "1/3 -_X-- _"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(firmaPath());
    company(c.firma);
    // The host has a table selected before the page loads, so there is a selection to restore.
    common::OtworzZbior("FIRMA");
    const int before = common::Select();
    auto p = page();
    EXPECT_EQ(state(*p), c.state);
    EXPECT_EQ(common::Select(), before) << "the selected work area is selected again";
    // Closes the host's FIRMA before the next round removes the file.
    common::workAreas().closeAll();
  }
}

TEST_F(Ksiegowanie, LoadedConflictIsStoredResolved) {
  // MAG_ROZ 0 is not allowed with MAG_KS 2. Loading moves the list to its second item, and saving
  // writes that as 1 without any user action.
  company(firmaRecord(2, 0, false, false, false, false, false));
  auto p = page();
  p->zapisz();
  EXPECT_EQ(stored(), firmaRecord(2, 1, false, false, false, false, false));
}

TEST_F(Ksiegowanie, UserActionsKeepTheFieldsConsistent) {
  using Action = std::function<bool(OpcjeKsiegowania&)>;
  // Captures n by value, because the returned action runs long after pickMethod has ended. Items
  // count from 1.
  auto pickMethod = [](int n) -> Action {
    return [n](OpcjeKsiegowania& p) { return p.oSposobKsiegowania->userPick(n); };
  };
  auto pickSettlement = [](int n) -> Action {
    return [n](OpcjeKsiegowania& p) { return p.oRozrachunki->userPick(n); };
  };
  auto tickPosting = [](OpcjeKsiegowania& p) { return p.oKsiegujAutomatycznie->userTick(); };
  auto tickSettlements = [](OpcjeKsiegowania& p) {
    return p.oRozrachunkiAutomatycznie->userTick();
  };
  auto tickSchemes = [](OpcjeKsiegowania& p) { return p.oKsiegujSchematy->userTick(); };
  auto tickPrecedence = [](OpcjeKsiegowania& p) {
    return p.oRegulyKsiegowaniaWazniejszeOdUstawienKontrahenta->userTick();
  };
  // The steps of a case run on the same page, so each state builds on the one before.
  struct Step {
    Action action;
    std::string state;
  };
  struct Case {
    const char* name;
    Record firma;
    std::vector<Step> steps;
  };
  const Record plain = firmaRecord(0, 0, false, false, false, false, false);
  // Settlements with the document require posting in this program, so whichever list the user
  // changes moves the other: method 3 moves settlements from 1 to 2, and settlements 1 then brings
  // the method back to 1. Automatic boxes and schemes exclude each other. In the case that unticks
  // both, schemes stay disabled after the first step because automatic settlements are still
  // ticked, and become available only after the second.
  const Case cases[] = {
      {"not posting moves settlements to a separate document",
       plain,
       {{pickMethod(3), "3/2 _-___ _"}}},
      {"export clears schemes, keeps posting and issue date",
       firmaRecord(0, 0, false, false, true, true, false),
       {{pickMethod(2), "2/2 --_x_ _"}}},
      {"settlements with the document bring posting back here",
       plain,
       {{pickMethod(3), "3/2 _-___ _"}, {pickSettlement(1), "1/1 -__-- _"}}},
      {"ticking posting enables rules and clears schemes",
       firmaRecord(0, 1, false, false, false, false, false),
       {{tickPosting, "1/2 x---_ +"}, {tickPrecedence, "1/2 x-x-_ +"}}},
      {"unticking both keeps the precedence value",
       firmaRecord(0, 1, true, true, false, false, true),
       {{tickPosting, "1/2 -xx-_ +"}, {tickSettlements, "1/2 --X-- _"}}},
      {"schemes clear both automatic boxes",
       firmaRecord(0, 1, false, false, false, false, false),
       {{tickSchemes, "1/2 ___-x _"}, {tickSchemes, "1/2 -__-- _"}}},
      {"no settlements clear automatic settlements",
       firmaRecord(0, 1, true, false, false, false, false),
       {{pickSettlement(3), "1/3 -_--- +"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(firmaPath());
    company(c.firma);
    auto p = page();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      // An action returns whether the field accepted it. A refused one ends the test, as the later
      // states would mean nothing.
      ASSERT_TRUE(c.steps[i].action(*p));
      EXPECT_EQ(state(*p), c.steps[i].state);
    }
  }
}

TEST_F(Ksiegowanie, DisabledBoxesRefuseTheUser) {
  // MAG_KS 2 means documents are not posted, so the posting box is disabled and, with no automatic
  // box ticked, so is the rules button.
  company(firmaRecord(2, 1, false, false, false, false, false));
  auto p = page();
  EXPECT_FALSE(p->oKsiegujAutomatycznie->userTick());
  EXPECT_FALSE(p->oPrzyciskRegulyKsiegowania->userPress());
  EXPECT_TRUE(core::Windows::of(host()).shown().empty());
}

TEST_F(Ksiegowanie, SavingWritesEveryFieldAndKeepsDisabledValues) {
  company(firmaRecord(0, 1, true, true, false, false, true));
  auto p = page();
  p->oKsiegujAutomatycznie->userTick();
  p->oRozrachunkiAutomatycznie->userTick();  // precedence disabled, still ticked
  p->oKsiegujDokumentyWDacieWystawienia->userTick();
  // Item 2 is stored as MAG_KS 1.
  p->oSposobKsiegowania->userPick(2);
  // Opened after the page has loaded, so that saving has to work beside a FIRMA the host has
  // selected.
  common::OtworzZbior("FIRMA");
  const int hostsArea = common::Select();
  p->zapisz();
  // MAG_KSAW stays true: a disabled box is still saved with the tick it shows.
  EXPECT_EQ(stored(), firmaRecord(1, 1, false, false, true, false, true));
  EXPECT_TRUE(dialogs().record().empty());
  EXPECT_EQ(common::Select(), hostsArea) << "the page leaves the host's table selected";
  EXPECT_EQ(common::workAreas().table(hostsArea + 1), nullptr) << "the page's FIRMA is closed";
}

TEST_F(Ksiegowanie, LockedCompanyRecordIsReportedAndNothingIsWritten) {
  const Record before = firmaRecord(0, 1, false, false, false, false, false);
  company(before);
  auto p = page();
  // Changes the page so that a save which ignored the lock would show up in the file as MAG_KS 2.
  p->oSposobKsiegowania->userPick(3);
  auto other = tables::DbfTable::open(firmaPath());
  other->goTop();
  ASSERT_TRUE(other->lockRecord());
  // A lock held elsewhere leads to a message and a normal return, unlike a failed write, which
  // throws.
  p->zapisz();
  EXPECT_EQ(dialogs().messages(),
            std::vector<std::string>{
                "Dane firmy są w tej chwili edytowane na innym stanowisku, dlatego ustawienia "
                "strony „Księgowanie” nie zostały zapisane. Spróbuj zapisać je ponownie później."});
  // Nothing else is open in this test, so the page's FIRMA would have been in area 1.
  EXPECT_EQ(common::workAreas().table(1), nullptr) << "FIRMA is closed after the failed lock";
  other->unlockRecord();
  EXPECT_EQ(stored(), before);
  // The page keeps the user's choice after the failed save, so saving again is enough once the
  // lock is gone.
  p->zapisz();
  EXPECT_EQ(stored(), firmaRecord(2, 1, false, false, false, false, false));
}

TEST_F(Ksiegowanie, FailedWriteStillReleasesTheCompanyRecord) {
  company(firmaRecord(0, 1, false, false, false, false, false));
  common::OtworzZbior("FIRMA");
  const int before = common::Select();
  // The callback writes into the record that zapiszFirme has opened and locked. The first value
  // fits and the second does not, so the exception comes in the middle of the writing, when area,
  // lock and selection all have to be put back.
  EXPECT_THROW(pages::zapiszFirme("Księgowanie",
                                  [] {
                                    common::FieldPut("MAG_KS", 2);
                                    common::FieldPut("MAG_ROZ", 12);  // does not fit N(1)
                                  }),
               rt::RuntimeError);
  EXPECT_EQ(common::Select(), before);
  EXPECT_EQ(common::workAreas().table(before + 1), nullptr) << "the page's FIRMA is closed";
  // A lock from a second handle succeeds only if the first has been released.
  auto other = tables::DbfTable::open(firmaPath());
  other->goTop();
  EXPECT_TRUE(other->lockRecord()) << "and its record unlocked";
  // A failed write shows no message; the caller gets the exception instead.
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(Ksiegowanie, StoreAndRestoreWrapTheSnapshotAndRerunTheHandlers) {
  company(firmaRecord(0, 1, false, true, true, false, true));
  auto p = page();
  const std::string loaded = state(*p);
  ASSERT_EQ(loaded, "1/2 x-xx- +");

  // Without an argument, store puts the snapshot into an array of one element. With one, it
  // returns the snapshot itself, which has an entry for each child.
  rt::Value wrapped = p->send("store", m_none);
  ASSERT_TRUE(wrapped.isArray());
  ASSERT_EQ(wrapped.asArray()->size(), 1u);
  rt::Value plain = p->call("store", 0);
  ASSERT_TRUE(plain.isArray());
  EXPECT_EQ(plain.asArray()->size(), p->children().size()) << "with an argument: not wrapped";

  p->oSposobKsiegowania->userPick(3);
  ASSERT_EQ(state(*p), "3/2 _-x__ +");
  // The form of the call must match the snapshot: the wrapped one is passed alone, the plain one
  // with a second argument, as below.
  rt::Args one{wrapped};
  p->send("restore", one);
  EXPECT_EQ(state(*p), loaded) << "values back and enabled states follow them";

  // Changes the page again, so that the second restore has something to undo.
  p->oSposobKsiegowania->userPick(3);
  rt::Args two{plain, 0};
  p->send("restore", two);
  EXPECT_EQ(state(*p), loaded);
}

}  // namespace
