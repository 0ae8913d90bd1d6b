// The invoice e-mail and bill footer pages, driven through the page driver as
// the dialog drives them: layout below the starting line, the macro list's
// target following the field left last, and the texts saved trimmed into
// the public variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/page_driver.h"
#include "host/core/pole_listy.h"
#include "host/core/widgets.h"
#include "opcje/opcje.h"
#include "pages/mail/opcje_rachunkow.h"
#include "pages/mail/opcje_wysylania_faktury_mailem.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

using pages::OpcjeRachunkow;
using pages::OpcjeWysylaniaFakturyMailem;

class MailTextsTest : public testing_host::HostFixture {
 protected:
  template <class P>
  P& open(rt::ClassObject* cls) {
    driver = std::make_unique<core::PageDriver>();
    EXPECT_TRUE(driver->add(*cls));
    return dynamic_cast<P&>(*driver->pages().back().page);
  }
  const core::DriverPage& driven() { return driver->pages().back(); }
  // The row of the macro list that inserts `macro`.
  static int row(core::Widget& list, const std::string& macro) {
    auto& l = dynamic_cast<core::PoleListy&>(list);
    for (std::size_t i = 0; i < l.items().size(); ++i) {
      if (l.items()[i].value == rt::Value(macro)) return static_cast<int>(i) + 1;
    }
    ADD_FAILURE() << macro;
    return 0;
  }
  static bool choose(core::Widget& list, const std::string& macro) {
    return dynamic_cast<core::PoleListy&>(list).userChoose(row(list, macro));
  }
  std::unique_ptr<core::PageDriver> driver;
};

TEST_F(MailTextsTest, LayoutBelowTheStartingLine) {
  {
    auto& p = open<OpcjeWysylaniaFakturyMailem>(OPCJEWYSYLANIAFAKTURYMAILEM());
    const double y = driven().startLine;
    EXPECT_EQ(driven().endLine, y) << "the page leaves the running line";
    EXPECT_EQ(driven().scope, "USTAW");
    EXPECT_EQ(driven().count, 16);
    const testing_pages::ExpectedChild expected[] = {
        {"Napis", "Temat e-maila", {10, y}, {}, {}},
        {"PoleOpisu", "", {100, y}, {470, 20}, {}},
        {"Napis", "Treść e-maila", {10, y - 30}, {}, {}},
        {"PoleOpisu", "", {100, y - 140}, {470, 130}, {}},
        {"Napis", "Makra", {10, y - 150}, {}, {}},
        {"PoleMakrFaktury", "", {10, y - 340}, {560, 180}, {}},
    };
    ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(p, expected));
    testing_pages::expectInsideAndApart(p);  // within the room of the page's count
    EXPECT_FALSE(p.oTemat->verticalScroll());
    EXPECT_FALSE(p.oTemat->wordWrap());
    EXPECT_TRUE(p.oTresc->verticalScroll());
    EXPECT_TRUE(p.oTresc->wordWrap());
    EXPECT_TRUE(p.oTemat->isCreated());
  }
  {
    auto& p = open<OpcjeRachunkow>(OPCJERACHUNKOW());
    const double y = driven().startLine;
    EXPECT_EQ(driven().endLine, y);
    EXPECT_EQ(driven().count, 15);
    const testing_pages::ExpectedChild expected[] = {
        {"Napis", "Stopka", {10, y}, {}, {}},
        {"PoleOpisu", "", {100, y - 110}, {470, 130}, {}},
        {"Napis", "Makra", {10, y - 130}, {}, {}},
        {"PoleMakrRachunku", "", {10, y - 310}, {560, 180}, {}},
    };
    ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(p, expected));
    testing_pages::expectInsideAndApart(p);  // within the room of the page's count
    EXPECT_EQ(p.oPoleMakrRachunku->get("oPole"), rt::Value(p.oTresc));
  }
}

TEST_F(MailTextsTest, MacroGoesIntoTheFieldLeftLast) {
  host().set("cFakturaMailTemat", "Faktura ");
  host().set("cFakturaMailTresc", "W załączeniu faktura .");
  auto& p = open<OpcjeWysylaniaFakturyMailem>(OPCJEWYSYLANIAFAKTURYMAILEM());
  core::Widget& list = *p.oPoleMakrFaktury;

  // Before either field was touched: the subject, at its end.
  EXPECT_TRUE(choose(list, "%numerFaktury%"));
  EXPECT_EQ(p.oTemat->text(), "Faktura %numerFaktury%");

  // Typed in the body: leaving it for the list makes it the target.
  p.oTresc->userSetInsertionPoint(21);
  p.oTresc->userType("nr ");
  choose(list, "%numerFaktury%");
  EXPECT_EQ(p.oTresc->text(), "W załączeniu faktura nr %numerFaktury%.");
  choose(list, "%kwotaBrutto%");
  EXPECT_EQ(p.oTresc->text(), "W załączeniu faktura nr %numerFaktury%%kwotaBrutto%.")
      << "the body stays the target and keeps its cursor";

  // Back in the subject.
  p.oTemat->userFocus();
  choose(list, "%nazwaSprzedawcy%");
  EXPECT_EQ(p.oTemat->text(), "Faktura %numerFaktury%%nazwaSprzedawcy%");
  EXPECT_EQ(p.oTresc->text(), "W załączeniu faktura nr %numerFaktury%%kwotaBrutto%.");
}

TEST_F(MailTextsTest, TextsAreSavedTrimmedWithTheirInnerLineBreaks) {
  struct Case {
    rt::Value stored;      // the public variable before the page loads
    std::string typed;     // what the user puts in the field ("" leaves it)
    std::string expected;  // the public variable after saving
  };
  const Case cases[] = {
      {"  Dziękujemy  ", "", "Dziękujemy"},
      {"", "\r\n  Linia 1\r\n\r\nLinia 2  \r\n\r\n", "Linia 1\r\n\r\nLinia 2"},
      {rt::Value(), "", ""},
      {"", "   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    host().set("cRachunekStopka", c.stored);
    host().set("cFakturaMailTemat", c.stored);
    host().set("cFakturaMailTresc", c.stored);
    auto& bill = open<OpcjeRachunkow>(OPCJERACHUNKOW());
    EXPECT_EQ(bill.oTresc->text(), c.stored.isText() ? c.stored.asText() : "");
    if (!c.typed.empty()) bill.oTresc->userSetText(c.typed);
    EXPECT_TRUE(driver->confirm());
    EXPECT_EQ(host().get("cRachunekStopka"), rt::Value(c.expected));

    auto& mail = open<OpcjeWysylaniaFakturyMailem>(OPCJEWYSYLANIAFAKTURYMAILEM());
    if (!c.typed.empty()) mail.oTresc->userSetText(c.typed);
    mail.oTemat->userSetText("  Faktura %numerFaktury%  ");
    EXPECT_TRUE(driver->confirm());
    EXPECT_EQ(host().get("cFakturaMailTresc"), rt::Value(c.expected));
    EXPECT_EQ(host().get("cFakturaMailTemat"), rt::Value("Faktura %numerFaktury%"));
  }
}

}  // namespace
