/*
 * Checks the options page that chooses the database engine, DBFNTX or FOXCDX, from its layout to
 * the stored compoundDBE option. The fixture shares one options object with the page through the
 * host variable Opcje; the page reads the option in wczytaj and writes it in zapisz. The
 * diagnostics mode has to be set before a page is made, because a page laid out outside that mode
 * has no list and stays inert. Answers are queued in the dialogs before the call that asks for
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/diagnostyka.h"
#include "host/core/opcje_rdzenia.h"
#include "host/core/page_driver.h"
#include "host/tables/engine.h"
#include "pages/settlements/opcje_compound_dbe.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

using pages::OpcjeCompoundDBE;

const char* const kBrakBibliotek =
    "Wykorzystanie silnika FOXCDX wymaga zainstalowania bibliotek systemu w wersji 1.9.355. "
    "Wybór instalacji bibliotek możesz wykonać podczas instalacji uaktualnienia.";
const char* const kPytanie =
    "Zmiana silnika bazy danych wymaga ponownego uruchomienia programu.\r\n\r\n"
    "Czy chcesz kontynuować?";

class SilnikBazy : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // m_options and the variable Opcje hold the same object, so a test can set the option before
    // loading and see what the page stored without asking the host again.
    m_options = std::dynamic_pointer_cast<core::OpcjeRdzenia>(OPCJERDZENIA()->newObject());
    host().set("Opcje", rt::ObjectPtr(m_options));
  }
  // A page made and laid out by hand, the way the dialog does it, so that it
  // exists also where the dialog would leave it out.
  std::shared_ptr<OpcjeCompoundDBE> page(double& nY) {
    auto p = std::dynamic_pointer_cast<OpcjeCompoundDBE>(OPCJECOMPOUNDDBE()->newObject());
    // The argument list holds its own copy of nY, so the line lowered by the page comes back in
    // args[0] and has to be copied out. Loading follows the layout because it fills the widgets
    // made there.
    rt::Args args{nY};
    EXPECT_EQ(p->send("tworzPola", args), rt::Value(std::static_pointer_cast<rt::Object>(p)));
    nY = args[0].asNumber();
    p->wczytaj();
    return p;
  }
  std::shared_ptr<OpcjeCompoundDBE> page() {
    double nY = 100;
    return page(nY);
  }

  std::shared_ptr<core::OpcjeRdzenia> m_options;
};

TEST_F(SilnikBazy, OutsideDiagnosticsThePageIsNotThere) {
  ASSERT_FALSE(core::Diagnostyka::wlaczona());
  EXPECT_EQ(OPCJECOMPOUNDDBE()->sendClass("count"), rt::Value(0));
  EXPECT_EQ(OPCJECOMPOUNDDBE()->sendClass("scope"), rt::Value("CORE"));
  core::PageDriver driver;
  EXPECT_FALSE(driver.add(*OPCJECOMPOUNDDBE()));
  EXPECT_EQ(driver.size(), 0u) << "the dialog leaves the page out";

  // With a list this setup would have effects: PARADOX loads as DBFNTX, and saving that difference
  // asks about a restart. Unchanged values below therefore show that a page without its list does
  // nothing.
  m_options->compoundDBE = "PARADOX";
  tables::engineSettings().foxcdxLibraries = false;
  double nY = 100;
  auto p = page(nY);
  EXPECT_EQ(nY, 100);
  EXPECT_TRUE(p->children().empty());
  EXPECT_EQ(p->oCompoundDBE, nullptr);
  EXPECT_TRUE(p->poprawnie());
  p->zapisz();  // a question here would fail the test
  EXPECT_EQ(m_options->compoundDBE, "PARADOX");
  EXPECT_FALSE(app().restartRequested());

  // The mode switched on after the page was built: still nothing to do.
  core::Diagnostyka::setWlaczona(true);
  p->wczytaj();
  EXPECT_TRUE(p->poprawnie());
  p->zapisz();
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(SilnikBazy, LayoutInDiagnostics) {
  core::Diagnostyka::setWlaczona(true);
  EXPECT_EQ(OPCJECOMPOUNDDBE()->sendClass("count"), rt::Value(1));
  core::PageDriver driver;
  ASSERT_TRUE(driver.add(*OPCJECOMPOUNDDBE()));
  const core::DriverPage& d = driver.pages()[0];
  EXPECT_EQ(d.title, "Silnik bazy danych");
  EXPECT_EQ(d.endLine, d.startLine - 30);
  const double y = d.startLine;
  // The list is placed by the bottom of its opened box: 200 high from y - 180 it ends at y + 20,
  // so the closed box, 20 high, lies on the label's row.
  const testing_pages::ExpectedChild expected[] = {
      {"Napis", "Silnik bazy danych", {10, y}, {}, {}},
      {"PoleZwijane", "", {150, y - 180}, {200, 200}, {}, true},
  };
  auto p = std::dynamic_pointer_cast<OpcjeCompoundDBE>(d.page);
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p, expected));
  ASSERT_EQ(p->oCompoundDBE->itemCount(), 2u);
  EXPECT_EQ(p->oCompoundDBE->items()[0].text, "DBFNTX");
  EXPECT_EQ(p->oCompoundDBE->items()[1].text, "FOXCDX");
  EXPECT_TRUE(p->oCompoundDBE->isCreated());
  EXPECT_THROW(p->get("oCompoundDBE"), rt::RuntimeError) << "the member is internal";
}

TEST_F(SilnikBazy, FoxcdxNeedsTheSystemLibraries) {
  core::Diagnostyka::setWlaczona(true);
  struct Case {
    const char* item;
    bool libraries;
    bool valid;
  };
  const Case cases[] = {
      {"FOXCDX", false, false},
      {"FOXCDX", true, true},
      {"DBFNTX", false, true},
  };
  // The fixture lives through the whole loop, so messages and focus are cleared in each pass. The
  // focus is cleared after the pick, which leaves poprawnie as the one call that could move it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.libraries ? " with" : " without") + " libraries");
    dialogs().clear();
    tables::engineSettings().foxcdxLibraries = c.libraries;
    auto p = page();
    ASSERT_TRUE(p->oCompoundDBE->userPickText(c.item));
    focus().clear();
    EXPECT_EQ(p->poprawnie(), c.valid);
    EXPECT_EQ(dialogs().messages(),
              c.valid ? std::vector<std::string>{} : std::vector<std::string>{kBrakBibliotek});
    EXPECT_EQ(focusedWidget(), nullptr) << "the focus is not moved";
  }
}

TEST_F(SilnikBazy, AChangeIsStoredOnlyAfterYesToTheRestart) {
  core::Diagnostyka::setWlaczona(true);
  struct Case {
    const char* stored;
    const char* shown;   // after loading
    const char* picked;  // nullptr: left as loaded
    int answer;          // -1: no question expected, 0 no, 1 yes
    const char* afterwards;
  };
  // The question depends on the list's text differing from the stored one, not on a pick. PARADOX,
  // the empty text and lower-case foxcdx match no item, load as DBFNTX and so ask even when left
  // as loaded; answering no keeps the odd value.
  const Case cases[] = {
      {"DBFNTX", "DBFNTX", nullptr, -1, "DBFNTX"},
      {"FOXCDX", "FOXCDX", nullptr, -1, "FOXCDX"},
      {"DBFNTX", "DBFNTX", "FOXCDX", 1, "FOXCDX"},
      {"DBFNTX", "DBFNTX", "FOXCDX", 0, "DBFNTX"},
      {"FOXCDX", "FOXCDX", "DBFNTX", 1, "DBFNTX"},
      {"PARADOX", "DBFNTX", nullptr, 1, "DBFNTX"},
      {"", "DBFNTX", nullptr, 0, ""},
      {"foxcdx", "DBFNTX", nullptr, 1, "DBFNTX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.stored + "' -> " + (c.picked ? c.picked : "as loaded"));
    dialogs().clear();
    // Drops the request left by an earlier yes; the count expected below is per case, 0 or 1, so
    // it has to start over here.
    app().takeRestartRequest();
    m_options->compoundDBE = c.stored;
    auto p = page();
    EXPECT_EQ(p->oCompoundDBE->pobierzZawartosc(), c.shown);
    if (c.picked) p->oCompoundDBE->userPickText(c.picked);
    if (c.answer >= 0) dialogs().answer(c.answer == 1);
    EXPECT_TRUE(p->poprawnie());
    p->zapisz();
    EXPECT_EQ(dialogs().questions(),
              c.answer < 0 ? std::vector<std::string>{} : std::vector<std::string>{kPytanie});
    EXPECT_EQ(m_options->compoundDBE, c.afterwards);
    EXPECT_EQ(app().restartCount(), c.answer == 1 ? 1 : 0);
  }
}

}  // namespace
