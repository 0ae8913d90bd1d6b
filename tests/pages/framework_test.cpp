/*
 * Tests what the options pages are built on, from the layout arithmetic up to whole pages saved to
 * a company table. Three pages made for the tests carry the later parts: ProbePage logs the calls
 * it gets, NamePage uses the real page base and host variables, and BindPage loads and saves
 * through a table of bindings. PageDriver runs them in a fixed order: open lays out and loads,
 * confirm asks for validity and then saves if no page refuses. Values a page loads must be in
 * place before open, and dialog answers before confirm. The static switches of the test pages
 * outlive a test, so the fixtures reset them.
 */
#include <gtest/gtest.h>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/core/diagnostyka.h"
#include "host/core/opcje_custom.h"
#include "host/core/page_driver.h"
#include "host/core/widgets.h"
#include "host/services/platform.h"
#include "opcje/page_list.h"
#include "pages/framework/layout.h"
#include "pages/framework/restart.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using FrameworkTest = testing_host::HostFixture;
namespace layout = pages::layout;

TEST(Layout, RunningLineOfAPage) {
  // A page starting at 400: a labelled text row, a drop-down row, a 130-high
  // text box and a 70-high one.
  double nY = 400;
  EXPECT_EQ(layout::rowY(nY), 400);
  layout::nextRow(nY);
  EXPECT_EQ(nY, 370);
  // The helper returns the bottom of the opened list: the row's top is 370 + 20 = 390, and 390 -
  // 200 = 190. The running line itself does not move until nextRow.
  EXPECT_EQ(layout::dropDownY(nY), 190);
  EXPECT_EQ(layout::kDropDownHeight, 200) << "closed box 20 and 180 of opened list";
  layout::nextRow(nY);
  EXPECT_EQ(nY, 340);
  EXPECT_EQ(layout::tallY(nY, 130), 230) << "top edge on the row's top, 360";
  // Goes down by the box's height and a gap of 10: 340 - 130 - 10 = 200. The second box repeats it
  // with 70: bottom at 200 + 20 - 70 = 150, next line at 200 - 70 - 10 = 120.
  layout::belowTall(nY, 130);
  EXPECT_EQ(nY, 200);
  EXPECT_EQ(layout::tallY(nY, 70), 150);
  layout::belowTall(nY, 70);
  EXPECT_EQ(nY, 120);
}

// The break changes just the joint between the two sentences, a space or an empty line; the reason
// goes in as given and the closing sentence is the same for both.
TEST(ContinueQuestion, ReasonAndClosingSentence) {
  EXPECT_EQ(
      pages::continueQuestion("Zmiana numeracji faktur wymaga ponownego uruchomienia programu.",
                              pages::Break::Space),
      "Zmiana numeracji faktur wymaga ponownego uruchomienia programu. Czy chcesz kontynuować?");
  EXPECT_EQ(
      pages::continueQuestion("Zmiana silnika bazy danych wymaga ponownego uruchomienia programu.",
                              pages::Break::BlankLine),
      "Zmiana silnika bazy danych wymaga ponownego uruchomienia programu.\r\n\r\n"
      "Czy chcesz kontynuować?");
}

// Every page class the library registers is one of the twelve of the options
// dialog, listed in the dialog's order under its own class name, on the right
// base, answering the count and scope the dialog relies on.
TEST_F(FrameworkTest, RegistryListsPageClassesInDialogOrderWithTheirCountAndScope) {
  struct Page {
    const char* name;
    const char* base;
    double count;  // in the diagnostics mode, where the engine page shows
    const char* scope;
  };
  const Page dialogOrder[] = {
      {"OpcjeKsiegowania", "OpcjeCustom", 10, "UNKNOWN"},
      {"OpcjeNumeracjiFaktur", "OpcjeCustom", 7, "FIRMA"},
      {"OpcjeSprzedazy", "OpcjeCustom", 1, "FIRMA"},
      {"OpcjeGospodarkiMagazynowej", "OpcjeCustom", 2, "USTAW"},
      {"OpcjePoczty", "OpcjeCustom", 27, "USTAW"},
      {"OpcjeWysylaniaFakturyMailem", "OpcjeCustom", 16, "USTAW"},
      {"OpcjeRachunkow", "OpcjeCustom", 15, "USTAW"},
      {"OpcjeRozrachunkow", "OpcjeCustom", 1, "USTAW"},
      {"OpcjeRozrachunkowNota", "OpcjeRozrachunkow", 16, "USTAW"},
      {"OpcjeRozrachunkowWezwanie", "OpcjeRozrachunkow", 16, "USTAW"},
      {"OpcjeArchiwum", "OpcjeCustom", 4, "CORE"},
      {"OpcjeCompoundDBE", "OpcjeCustom", 1, "CORE"},
  };
  // Has to come before the counts are read, since the engine page answers 0 outside the
  // diagnostics mode and the table expects 1.
  rt::Args on{true};
  DIAGNOSTYKA()->sendClass("wlaczona", on);
  const auto& registry = opcje::pageClasses();
  ASSERT_FALSE(registry.empty());
  // Rows the registry does not hold are skipped, so a registry with part of the pages passes. A
  // repeated, misplaced or unknown class finds no match from here on, runs next to the end of the
  // table and fails the bound check below.
  std::size_t next = 0;  // the registry walks the dialog order forward only
  for (const opcje::PageClassFunction classFunction : registry) {
    rt::ClassObject* cls = classFunction();
    ASSERT_NE(cls, nullptr);
    SCOPED_TRACE(cls->name());
    while (next < std::size(dialogOrder) && dialogOrder[next].name != cls->name()) ++next;
    ASSERT_LT(next, std::size(dialogOrder)) << "not a page of the dialog, or out of order";
    const Page& want = dialogOrder[next++];
    EXPECT_EQ(cls, classFunction()) << "the same class on every call";
    EXPECT_EQ(cls->name(), want.name);
    ASSERT_NE(cls->base(), nullptr);
    EXPECT_EQ(cls->base()->name(), want.base);
    EXPECT_EQ(cls->sendClass("count"), rt::Value(want.count));
    EXPECT_EQ(cls->sendClass("scope"), rt::Value(want.scope));
  }
}

TEST_F(FrameworkTest, AskToContinueAsksOnceAndReturnsTheAnswer) {
  // The answers are used up in the order queued: yes for the first question, no for the second.
  dialogs().yes().no();
  EXPECT_TRUE(pages::askToContinue("Powód.", pages::Break::Space));
  EXPECT_FALSE(pages::askToContinue("Powód.", pages::Break::BlankLine));
  EXPECT_EQ(dialogs().questions(),
            (std::vector<std::string>{"Powód. Czy chcesz kontynuować?",
                                      "Powód.\r\n\r\nCzy chcesz kontynuować?"}));
  EXPECT_FALSE(app().restartRequested()) << "asking alone requests nothing";
}

// Two requests count as 2 but raise a single flag: the first take returns true and lowers it, the
// second finds nothing. The count read by name from oApp agrees with the one from app().
TEST_F(FrameworkTest, RestartRequestReachesTheApplicationObject) {
  EXPECT_FALSE(app().restartRequested());
  pages::requestRestart();
  pages::requestRestart();
  EXPECT_TRUE(app().restartRequested());
  EXPECT_EQ(app().restartCount(), 2);
  EXPECT_EQ(host().get("oApp").asObject()->get("restartCount"), rt::Value(2));
  EXPECT_TRUE(app().takeRestartRequest());
  EXPECT_FALSE(app().restartRequested());
  EXPECT_FALSE(app().takeRestartRequest());
}

TEST_F(FrameworkTest, RestartByNameOnOApp) {
  rt::Args none;
  // The variable is installed as oApp and fetched here as OAPP, so this also relies on names being
  // found regardless of case.
  host().get("OAPP").asObject()->send("Restart", none);
  EXPECT_EQ(host().get("oApp").asObject()->get("restartRequested"), rt::Value(true));
}

// requestRestart depends on the host variable oApp: with the variable released it throws instead
// of dropping the request silently.
TEST_F(FrameworkTest, RestartWithoutApplicationObjectIsARuntimeError) {
  host().release("oApp");
  EXPECT_THROW(pages::requestRestart(), rt::RuntimeError);
}

// A topic may be a text or a number. One is shown by name through the host variable and one by a
// direct call, and both must reach the same record and the viewer, in that order.
TEST_F(FrameworkTest, ManualRecordsTopicsAndHandsThemToTheViewer) {
  std::vector<rt::Value> opened;
  manual().setViewer([&](const rt::Value& topic) { opened.push_back(topic); });
  rt::Args gmail{"Gmail"};
  host().get("oInstrukcja").asObject()->send("show", gmail);
  manual().show(1273);
  const std::vector<rt::Value> expected = {rt::Value("Gmail"), rt::Value(1273)};
  EXPECT_EQ(manual().shownTopics(), expected);
  EXPECT_EQ(opened, expected);
}

// The first host has one request by now, so a count of 0 on the second shows that the state
// belongs to the object and is not shared between hosts.
TEST_F(FrameworkTest, EveryHostHasItsOwnApplicationObject) {
  pages::requestRestart();
  auto other = std::make_unique<rt::Host>();
  services::installPlatform(*other);
  EXPECT_NE(other->get("oApp"), host().get("oApp"));
  EXPECT_EQ(other->get("oApp").asObject()->get("restartCount"), rt::Value(0));
}

}  // namespace

namespace {

// A page class of its own, so the session is driven without any real page.
class ProbePage : public rt::Object {
 public:
  const rt::ClassObject& classObject() const override;
  // The driver creates the page objects itself, so the switches and the log are static: a test can
  // set the answers before any page exists and read the calls afterwards.
  static inline double s_count = 2;
  static inline bool s_valid = true;
  static inline std::vector<std::string> s_log;
  // Logs the line before moving it, so the entry shows the line the driver passed in. The two
  // helpers then lower it by 30 and by 70 + 10, together 110.
  rt::ObjectPtr tworzPola(double& nY) {
    s_log.push_back("tworzPola " + common::StrTrim(nY));
    pages::layout::nextRow(nY);
    pages::layout::belowTall(nY, 70);
    return self();
  }
  void wczytaj() { s_log.push_back("wczytaj"); }
  bool poprawnie() {
    s_log.push_back("poprawnie");
    return s_valid;
  }
  void zapisz() { s_log.push_back("zapisz"); }
};

// The class is built on the first call and kept in the static slot; later calls return the same
// object. It has no base class, so the four page methods are registered by name for the driver to
// find. The count is read from s_count at each call, so a test can change it after the class
// exists.
rt::ClassObject* PROBEPAGE() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<ProbePage>("ProbePage", nullptr)
        .method("tworzPola", &ProbePage::tworzPola)
        .method("wczytaj", &ProbePage::wczytaj)
        .method("poprawnie", &ProbePage::poprawnie)
        .method("zapisz", &ProbePage::zapisz)
        .classMethod("count",
                     [](rt::ClassObject&, rt::Args&) { return rt::Value(ProbePage::s_count); })
        .classMethod("scope", [](rt::ClassObject&, rt::Args&) { return rt::Value("FIRMA"); })
        .finish();
  });
}

const rt::ClassObject& ProbePage::classObject() const {
  return *PROBEPAGE();
}

class PageDriverTest : public testing_host::HostFixture {
 protected:
  // Statics keep the values of the test before, so each test starts again from two rows, a valid
  // page and an empty log.
  void SetUp() override {
    HostFixture::SetUp();
    ProbePage::s_count = 2;
    ProbePage::s_valid = true;
    ProbePage::s_log.clear();
  }
  const std::vector<core::PageDriver::ClassFunction> entries{PROBEPAGE};
};

TEST_F(PageDriverTest, LaysOutLoadsThenValidatesAndSavesInProtocolOrder) {
  core::PageDriver session;
  session.open(entries);
  ASSERT_EQ(session.pages().size(), 1u);
  const core::DriverPage& p = session.pages()[0];
  EXPECT_EQ(p.scope, "FIRMA");
  // The page's height is 2 * 30 + 10 = 70. The first row, 20 high, has its top 5 below the page's,
  // so its line is 70 - 5 - 20 = 45.
  EXPECT_EQ(p.startLine, 45) << "two rows: 70 high, first row 5 below the top";
  EXPECT_EQ(p.endLine, 45 - 30 - 80) << "the line the page lowered comes back";
  // The class is registered as ProbePage; the lookup by page name ignores case.
  EXPECT_EQ(session.page("probepage"), p.page);
  EXPECT_TRUE(session.confirm());
  EXPECT_EQ(ProbePage::s_log,
            (std::vector<std::string>{"tworzPola 45", "wczytaj", "poprawnie", "zapisz"}));
}

TEST_F(PageDriverTest, RefusingPageSavesNothing) {
  core::PageDriver session;
  session.open(entries);
  session.open(entries);
  ProbePage::s_valid = false;
  // Cleared after opening so that layout and loading are not in the log. The two entries expected
  // below are one question from firstRefusing and one from confirm, each stopping at page 0.
  ProbePage::s_log.clear();
  EXPECT_EQ(session.firstRefusing(), 0);
  EXPECT_FALSE(session.confirm());
  EXPECT_EQ(ProbePage::s_log, (std::vector<std::string>{"poprawnie", "poprawnie"}))
      << "the first refusal stops the questions, and nothing is saved";
}

// The count is asked of the class before a page is made, so 0 leaves out the layout and loading
// too. Confirming an empty session succeeds, as there is no page to refuse.
TEST_F(PageDriverTest, PageAnsweringNoRowsIsLeftOut) {
  ProbePage::s_count = 0;
  core::PageDriver session;
  session.open(entries);
  EXPECT_TRUE(session.pages().empty());
  EXPECT_TRUE(ProbePage::s_log.empty()) << "neither created, loaded nor saved";
  EXPECT_TRUE(session.confirm());
  EXPECT_TRUE(ProbePage::s_log.empty());
}

}  // namespace

namespace {

// A small page on the real page base, laid out with the running-line helpers:
// a labelled name field and a drop-down list. It refuses an empty name with a
// message and the focus on the field, and saving a changed kind asks before
// the restart.
class NamePage : public core::OpcjeCustom {
 public:
  const rt::ClassObject& classObject() const override;
  std::shared_ptr<core::PoleTekstowe> oNazwa;
  std::shared_ptr<core::PoleZwijane> oRodzaj;

  // Widgets on one row have to be made before nextRow moves the line. From 45 the name row stays
  // at 45, the list's row is at 15 and the line ends at -15; a caller needs that final value,
  // hence the reference.
  rt::ObjectPtr tworzPola(double& nY) override {
    core::Napis::make(this, {layout::kLabelX, layout::rowY(nY)}, "Nazwa");
    oNazwa = core::PoleTekstowe::make(this, {150, layout::rowY(nY)}, {200, layout::kRowHeight}, 45);
    layout::nextRow(nY);
    oRodzaj =
        core::PoleZwijane::make(this, {150, layout::dropDownY(nY)}, {200, layout::kDropDownHeight});
    oRodzaj->addItem("DBFNTX");
    oRodzaj->addItem("FOXCDX");
    layout::nextRow(nY);
    return self();
  }
  // The name goes into the field untrimmed, as stored. The kind selects the list item with the
  // same text.
  void wczytaj() override {
    oNazwa->ustawDana(rt::host().get("cNazwa"));
    oRodzaj->ustawZawartosc(rt::host().get("cRodzaj").asText());
  }
  // A name of spaces counts as empty. The refusal changes no stored value, since saving is a
  // separate step that the driver reaches after acceptance.
  bool poprawnie() override {
    if (!common::isBlank(oNazwa->text())) return true;
    common::Niepowodzenie("Proszę wpisać nazwę");
    oNazwa->setFocus();
    return false;
  }
  // The name is stored first, so it is kept even if the restart is declined, and it loses its
  // outer spaces here: "  Hurtownia  " becomes "Hurtownia". The kind is compared with the stored
  // variable, and that variable changes only after a yes; asking first is what lets a no leave the
  // old kind in force.
  void zapisz() override {
    rt::host().set("cNazwa", common::trim(oNazwa->text()));
    const std::string kind = oRodzaj->pobierzZawartosc();
    if (kind == rt::host().get("cRodzaj").asText()) return;
    if (!pages::askToContinue("Zmiana rodzaju wymaga ponownego uruchomienia programu.",
                              pages::Break::BlankLine)) {
      return;
    }
    rt::host().set("cRodzaj", kind);
    pages::requestRestart();
  }
};

// Registers just the class methods. The page methods are overrides of those of the base, so they
// need no entries here, unlike in PROBEPAGE, which has no base.
rt::ClassObject* NAMEPAGE() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<NamePage>("NamePage", OPCJECUSTOM())
        .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(2); })
        .classMethod("scope", [](rt::ClassObject&, rt::Args&) { return rt::Value("CORE"); })
        .finish();
  });
}

const rt::ClassObject& NamePage::classObject() const {
  return *NAMEPAGE();
}

class NamePageTest : public testing_host::HostFixture {
 protected:
  // Both variables are set before open because opening already loads the page. The asserts stop a
  // test whose page was left out before it uses the page pointer.
  void SetUp() override {
    HostFixture::SetUp();
    host().set("cNazwa", "  Hurtownia  ");
    host().set("cRodzaj", "DBFNTX");
    session.open({NAMEPAGE});
    ASSERT_EQ(session.pages().size(), 1u);
    page = std::dynamic_pointer_cast<NamePage>(session.pages()[0].page);
    ASSERT_TRUE(page);
  }
  core::PageDriver session;
  std::shared_ptr<NamePage> page;
};

TEST_F(NamePageTest, PageGetsItsRoomAndRowsFollowTheRunningLine) {
  EXPECT_EQ(page->currentSize().h, 70) << "two rows of 30 and 10 below";
  EXPECT_EQ(page->oNazwa->currentPos(), (core::Point{150, 45}));
  // The list's row is 45 - 30 = 15; its opened box starts 180 lower, at -165, and with a height of
  // 200 ends at 35, the top of that row.
  EXPECT_EQ(page->oRodzaj->currentPos(), (core::Point{150, 15 - 180}));
  EXPECT_EQ(page->oRodzaj->currentSize(), (core::Size{200, 200}));
  EXPECT_EQ(session.pages()[0].endLine, -15);
  EXPECT_EQ(page->oNazwa->text(), "  Hurtownia  ") << "loaded as stored";
}

TEST_F(NamePageTest, RefusedPageShowsWhyFocusesTheFieldAndSavesNothing) {
  ASSERT_TRUE(page->oNazwa->userSetText("   "));
  EXPECT_FALSE(session.confirm());
  EXPECT_EQ(dialogs().messages(), std::vector<std::string>{"Proszę wpisać nazwę"});
  EXPECT_EQ(focusedWidget(), page->oNazwa.get());
  EXPECT_EQ(host().get("cNazwa"), rt::Value("  Hurtownia  "));
}

TEST_F(NamePageTest, ChangedKindAsksAndRestartsOnYes) {
  // Items are numbered from 1, so 2 picks FOXCDX, which differs from the stored DBFNTX and makes
  // saving ask.
  ASSERT_TRUE(page->oRodzaj->userPick(2));
  dialogs().yes();
  EXPECT_TRUE(session.confirm());
  EXPECT_EQ(
      dialogs().questions(),
      std::vector<std::string>{"Zmiana rodzaju wymaga ponownego uruchomienia programu.\r\n\r\n"
                               "Czy chcesz kontynuować?"});
  EXPECT_EQ(host().get("cNazwa"), rt::Value("Hurtownia"));
  EXPECT_EQ(host().get("cRodzaj"), rt::Value("FOXCDX"));
  EXPECT_EQ(app().restartCount(), 1);
}

TEST_F(NamePageTest, ChangedKindDeclinedKeepsItAndDoesNotRestart) {
  ASSERT_TRUE(page->oRodzaj->userPick(2));
  dialogs().no();
  // Declining does not count as a refusal: the page was valid, so confirm returns true, and the no
  // takes effect inside zapisz.
  EXPECT_TRUE(session.confirm());
  EXPECT_EQ(host().get("cRodzaj"), rt::Value("DBFNTX"));
  EXPECT_FALSE(app().restartRequested());
}

TEST_F(NamePageTest, UnchangedKindAsksNothing) {
  EXPECT_TRUE(session.confirm());
  EXPECT_TRUE(dialogs().record().empty());
  EXPECT_FALSE(app().restartRequested());
}

}  // namespace

#include "host/common/work_areas.h"
#include "host/core/change_journal.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "pages/framework/bindings.h"
#include "pages/framework/firma_zapis.h"
#include "pages/framework/page.h"
#include "pages/framework/rows.h"
#include "tests/fixtures/company_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

// A page of every kind of binding, laid out with the row builder: FIRMA
// fields, public variables, and one binding to a field FIRMA lacks when
// s_brokenBinding is set.
class BindPage : public core::OpcjeCustom {
 public:
  const rt::ClassObject& classObject() const override;
  static const pages::PageInfo kInfo;
  static inline bool s_brokenBinding = false;
  // Gives loading and saving the same table. Both variants are built once and live to the end of
  // the program, so the returned reference stays valid; the switch is read at each call and can be
  // changed between tests.
  static const std::vector<pages::Pole>& pola() {
    using P = BindPage;
    using pages::Kod;
    // The code sets how a value is stored. Pozycja keeps the item's number less one, so the third
    // item is 2; TekstPozycji keeps the item's text. Tekst drops outer spaces, while TekstDokladny
    // keeps them as typed. The button has no place: its binding declares the member but loads and
    // saves nothing.
    static const std::vector<pages::Pole> ok = {
        pages::pole("oBrutto", &P::oBrutto, pages::firma("SP_BRUTTO"), Kod::Logiczna),
        pages::pole("oTryb", &P::oTryb, pages::firma("GOSP_MAG"), Kod::Pozycja),
        pages::pole("oFormat", &P::oFormat, pages::firma("FORMAT_FA"), Kod::Tekst),
        pages::pole("oStopka", &P::oStopka, pages::publiczna("cRachunekStopka"),
                    Kod::TekstDokladny),
        pages::pole("oSilnik", &P::oSilnik, pages::publiczna("cSilnik"), Kod::TekstPozycji),
        pages::pole("oPrzycisk", &P::oPrzycisk),
    };
    static const std::vector<pages::Pole> broken = [] {
      std::vector<pages::Pole> p = ok;
      // Put second, after SP_BRUTTO, so the load meets a good company field before the one that
      // fails.
      p.insert(p.begin() + 1,
               pages::pole("oBrak", &P::oBrak, pages::firma("BRAK_POLA"), pages::Kod::Logiczna));
      return p;
    }();
    return s_brokenBinding ? broken : ok;
  }
  rt::ObjectPtr tworzPola(double& nY) override {
    // The builder works on nY itself and lowers it after each row; 120 is the left edge of the
    // fields and lists. From 225 six rows bring the line to 45, where the button is put by hand
    // without lowering it again.
    pages::Rows rows(*this, nY, 120);
    rows.header("Sprzedaż");
    oBrutto = rows.checkBox("Ceny brutto", 1273);
    oTryb = rows.list("Tryb", {"pełny", "uproszczony", "bez magazynu"}, 200, 975);
    oFormat = rows.field("Format", 200, 45);
    oStopka = rows.field("Stopka", 300);
    oSilnik = rows.list("Silnik", {"DBFNTX", "FOXCDX"}, 120);
    oPrzycisk = core::ProstyPrzycisk::make(this, {400, rows.line()}, {100, 20}, "Przycisk");
    // Made in every case, since the broken table refers to this member. It stands apart from the
    // rows and does not move the line.
    oBrak = core::PoleZaznaczenia::make(this, {10, -100}, "");
    return self();
  }
  void wczytaj() override { pages::wczytajPola(*this, pola()); }
  // The title is the page's name in the change journal and in the message about a locked company
  // record.
  void zapisz() override { pages::zapiszPola(*this, pola(), kInfo.title); }

  std::shared_ptr<core::PoleZaznaczenia> oBrutto;
  std::shared_ptr<core::PoleZwijane> oTryb;
  std::shared_ptr<core::PoleTekstowe> oFormat;
  std::shared_ptr<core::PoleTekstowe> oStopka;
  std::shared_ptr<core::PoleZwijane> oSilnik;
  std::shared_ptr<core::ProstyPrzycisk> oPrzycisk;
  std::shared_ptr<core::PoleZaznaczenia> oBrak;
};

// The 8 rows make a page 8 * 30 + 10 = 250 high, so its first line is 225. definePage takes the
// class's count, scope and title from here.
const pages::PageInfo BindPage::kInfo = {"BindPage", "Strona wiązań", 8, "FIRMA"};

rt::ClassObject* BINDPAGE() {
  static rt::ClassSlot slot;
  return pages::definePage<BindPage>(slot, BindPage::kInfo);
}

const rt::ClassObject& BindPage::classObject() const {
  return *BINDPAGE();
}

class BindingsTest : public testing_host::CompanyFixture {
 protected:
  // The company record and the variables have to exist before open, which loads them at once. The
  // switch is reset because a test that sets it leaves it set.
  void SetUp() override {
    CompanyFixture::SetUp();
    BindPage::s_brokenBinding = false;
    makeTable(tables::firmaLayout(),
              {{{"SP_BRUTTO", true}, {"GOSP_MAG", 2}, {"FORMAT_FA", "nnnnn/RRRR"}}});
    host().set("cRachunekStopka", "  Dziękujemy  ");
    host().set("cSilnik", "FOXCDX");
  }
  // Opens the file again, apart from the work areas, so it shows what was really written and
  // leaves the selection alone. Texts come back padded to the field's width.
  testing_host::Record stored() {
    auto t = tables::DbfTable::open(path("FIRMA"));
    t->goTop();
    return {{"SP_BRUTTO", t->get("SP_BRUTTO")},
            {"GOSP_MAG", t->get("GOSP_MAG")},
            {"FORMAT_FA", t->get("FORMAT_FA")}};
  }
  static void expectNoTableOpen() {
    for (int area = 1; area <= 16; ++area) {
      EXPECT_EQ(common::workAreas().table(area), nullptr) << "work area " << area;
    }
  }
  // An exception from loading leaves through driver.open, before the first page is looked up.
  std::shared_ptr<BindPage> open() {
    driver.open({BINDPAGE});
    return std::dynamic_pointer_cast<BindPage>(driver.pages().at(0).page);
  }
  core::PageDriver driver;
};

TEST_F(BindingsTest, ClassSideComesFromThePageInfo) {
  rt::ClassObject* cls = BINDPAGE();
  EXPECT_EQ(cls->base()->name(), "OpcjeCustom");
  EXPECT_EQ(cls->sendClass("count"), rt::Value(8));
  EXPECT_EQ(cls->sendClass("scope"), rt::Value("FIRMA"));
  EXPECT_EQ(cls->sendClass("tytul"), rt::Value("Strona wiązań"));
  // The member is declared as oBrutto and looked up in capitals, so member names ignore case as
  // well.
  const rt::MemberInfo* member = cls->findMember("OBRUTTO");
  ASSERT_NE(member, nullptr) << "bound widgets are members of the class";
  EXPECT_EQ(member->visibility, rt::Visibility::Internal);
  EXPECT_NE(cls->findMember("oPrzycisk"), nullptr) << "a binding without a place declares it too";
}

TEST_F(BindingsTest, RowsFollowTheRunningLine) {
  auto page = open();
  ASSERT_TRUE(page);
  const core::DriverPage& p = driver.pages()[0];
  EXPECT_EQ(p.startLine, 225);
  // Rows lie 30 apart from 225 down. Lists are given by their opened boxes, 180 below the row: 165
  // - 180 = -15 for Tryb and 75 - 180 = -105 for Silnik.
  const testing_pages::ExpectedChild expected[] = {
      {"Napis", "Sprzedaż", {10, 225}, {560, 20}, {}},
      {"PoleZaznaczenia", "Ceny brutto", {10, 195}, {}, 1273},
      {"Napis", "Tryb", {10, 165}, {}, {}},
      {"PoleZwijane", "", {120, -15}, {200, 200}, 975},
      {"Napis", "Format", {10, 135}, {}, {}},
      {"PoleTekstowe", "", {120, 135}, {200, 20}, {}},
      {"Napis", "Stopka", {10, 105}, {}, {}},
      {"PoleTekstowe", "", {120, 105}, {300, 20}, {}},
      {"Napis", "Silnik", {10, 75}, {}, {}},
      {"PoleZwijane", "", {120, -105}, {120, 200}, {}},
      {"ProstyPrzycisk", "Przycisk", {400, 45}, {100, 20}, {}},
      {"PoleZaznaczenia", "", {10, -100}, {}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*page, expected));
  EXPECT_EQ(p.endLine, 45) << "the line stays on the last row";
  EXPECT_EQ(page->oTryb->closedPos(), (core::Point{120, 165})) << "the closed box fills its row";
  EXPECT_EQ(page->oTryb->closedSize(), (core::Size{200, 20}));
}

TEST_F(BindingsTest, LoadConvertsEveryKindAndLeavesNoTableOpen) {
  const int selected = common::workAreas().selected();
  auto page = open();
  EXPECT_TRUE(page->oBrutto->checked());
  EXPECT_EQ(page->oTryb->selectedItem(), 3) << "stored code 2 is the third item";
  // Compares the first ten characters, the length of the pattern, so padding from the 45-wide
  // field does not matter.
  EXPECT_EQ(page->oFormat->text().substr(0, 10), "nnnnn/RRRR");
  EXPECT_EQ(page->oStopka->text(), "  Dziękujemy  ");
  EXPECT_EQ(page->oSilnik->selectedItem(), 2);
  EXPECT_EQ(common::workAreas().selected(), selected);
  expectNoTableOpen();
}

TEST_F(BindingsTest, SaveStoresEachKindInItsPlace) {
  auto page = open();
  // The box was loaded ticked, so this click clears it and false is stored.
  ASSERT_TRUE(page->oBrutto->userTick());
  ASSERT_TRUE(page->oTryb->userPick(1));
  ASSERT_TRUE(page->oFormat->userSetText("  RR/nnnnn  "));
  ASSERT_TRUE(page->oStopka->userSetText(" Do zobaczenia "));
  ASSERT_TRUE(page->oSilnik->userPick(1));
  EXPECT_TRUE(driver.modified(0));
  EXPECT_TRUE(driver.confirm());
  // The outer spaces typed around RR/nnnnn are dropped and the field is padded to its 45
  // characters; the first list item is stored as 0.
  const testing_host::Record want = {
      {"SP_BRUTTO", false}, {"GOSP_MAG", 0}, {"FORMAT_FA", common::Fill("RR/nnnnn", 45)}};
  EXPECT_EQ(stored(), want);
  EXPECT_EQ(host().get("cRachunekStopka"), rt::Value(" Do zobaczenia ")) << "kept as typed";
  EXPECT_EQ(host().get("cSilnik"), rt::Value("DBFNTX"));
  EXPECT_TRUE(dialogs().record().empty());
  expectNoTableOpen();

  // The company's history names the page and each changed field as the user
  // sees them; the public variables go with the options object's save.
  std::vector<core::JournalChange> recorded;
  // The entries follow the order of the bindings and hold what the user sees: row labels, tak or
  // nie, item texts and texts without padding.
  for (const auto& e : core::ChangeJournal(root()).read().entries) recorded.push_back(e.change);
  const std::vector<core::JournalChange> expected = {
      {"Strona wiązań", "Ceny brutto", "tak", "nie"},
      {"Strona wiązań", "Tryb", "bez magazynu", "pełny"},
      {"Strona wiązań", "Format", "nnnnn/RRRR", "RR/nnnnn"},
  };
  EXPECT_EQ(recorded, expected);
  EXPECT_TRUE(driver.confirm());
  EXPECT_EQ(core::ChangeJournal(root()).read().entries.size(), 3u) << "an unchanged save adds none";
}

TEST_F(BindingsTest, LockedCompanyRecordKeepsItsFieldsAndSaysSo) {
  auto page = open();
  ASSERT_TRUE(page->oBrutto->userTick());
  auto other = tables::DbfTable::open(path("FIRMA"));
  other->goTop();
  // A second handle holds the record lock during the save. zapiszPola is called directly because
  // the page's zapisz drops its result, and the handle is closed before the record is read back.
  ASSERT_TRUE(other->lockRecord());
  EXPECT_FALSE(pages::zapiszPola(*page, BindPage::pola(), BindPage::kInfo.title));
  other.reset();
  EXPECT_EQ(stored().at("SP_BRUTTO"), rt::Value(true));
  EXPECT_EQ(dialogs().messages(),
            std::vector<std::string>{pages::firmaZajetaKomunikat("Strona wiązań")});
  expectNoTableOpen();
  EXPECT_TRUE(core::ChangeJournal(root()).read().entries.empty()) << "nothing was changed";
}

TEST_F(BindingsTest, FailedReadClosesTheCompanyTable) {
  const int selected = common::workAreas().selected();
  // Set before opening, as pola chooses its table when the page loads. The selection and the work
  // areas must be restored although the load ends in an exception.
  BindPage::s_brokenBinding = true;
  EXPECT_THROW(open(), rt::RuntimeError);
  EXPECT_TRUE(driver.pages().empty()) << "a page that failed to load is left out";
  EXPECT_EQ(common::workAreas().selected(), selected);
  expectNoTableOpen();
}

// The driver compares with, and returns to, the values as loaded: the third item and the footer
// with its spaces. Reverting clears the modified state without any save.
TEST_F(BindingsTest, UndoBringsBackWhatWasLoaded) {
  auto page = open();
  ASSERT_TRUE(page->oTryb->userPick(1));
  ASSERT_TRUE(page->oStopka->userSetText("Inna"));
  EXPECT_TRUE(driver.modified(0));
  EXPECT_TRUE(driver.anyModified());
  driver.revert(0);
  EXPECT_FALSE(driver.modified(0));
  EXPECT_EQ(page->oTryb->selectedItem(), 3);
  EXPECT_EQ(page->oStopka->text(), "  Dziękujemy  ");
}

}  // namespace
