// The settlement signature page with its template picker, and the interest
// note and payment demand pages built on it, driven as the dialog drives
// them: the layout (frames, widgets inside them and apart), the macro
// targets, the "Przykład" templates with the company's bank account, and
// saving into the template store and the public variables.
#include <gtest/gtest.h>

#include "host/core/change_journal.h"

#include <functional>
#include <string>
#include <vector>

#include "host/common/work_areas.h"
#include "host/core/page_driver.h"
#include "host/core/widgets.h"
#include "host/core/windows.h"
#include "host/foundation/szablony.h"
#include "host/runtime/codepage.h"
#include "opcje/opcje.h"
#include "pages/settlements/opcje_rozrachunkow.h"
#include "pages/settlements/opcje_rozrachunkow_nota.h"
#include "pages/settlements/opcje_rozrachunkow_wezwanie.h"
#include "tests/fixtures/company_fixture.h"
#include "tests/pages/page_layout.h"

// The company object the host keeps in oFirma: here only its account number.
class TestFirma : public rt::Object {
 public:
  const rt::ClassObject& classObject() const override;
  std::string Konto;
};

// Builds the class object on the first call and gives the same one on later calls, since the slot
// is static. Konto is registered by name, so code that holds only the host object can reach the
// account without knowing this C++ type.
extern "C" rt::ClassObject* TESTFIRMA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<TestFirma>("TestFirma", nullptr)
        .member("Konto", &TestFirma::Konto)
        .finish();
  });
}

const rt::ClassObject& TestFirma::classObject() const {
  return *TESTFIRMA();
}

namespace {

using pages::OpcjeRozrachunkow;
using pages::OpcjeRozrachunkowNota;
using pages::OpcjeRozrachunkowWezwanie;

// Equal to KONTO of the second KONTAB row made in SetUp, so a lookup by this number has to end at
// PKO Bank Polski and BPKOPLPW.
const char* const kKontoFirmy = "27 1020 4795 0000 9502 0012 3456";

// Gives each test a company with two bank accounts, a host object oFirma and helpers to open a
// page, drive the template picker and read the template store back. The driver owns the opened
// page, so a page reference is good only until the next open().
class SettlementsTest : public testing_host::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // The company's own account is in the second row on purpose: a lookup that just took the first
    // row would show the wrong bank. The spaces around the bank's name are there because the
    // filled in templates are expected without them.
    makeTable(tables::kontabLayout(),
              {{{"BANK", "Bank Spółdzielczy w Wieliczce"},
                {"KONTO", "61 1090 1014 0000 0712 1981 2874"},
                {"SWIFT", "WBKPPLPP"}},
               {{"BANK", "  PKO Bank Polski  "}, {"KONTO", kKontoFirmy}, {"SWIFT", "BPKOPLPW"}}});
    // The fixture and the host share this object, so a test can change Konto later and the next
    // picker call works with the new number.
    firma = std::make_shared<TestFirma>();
    firma->Konto = kKontoFirmy;
    host().set("oFirma", rt::Value(firma));
  }
  // The template file of the core folder, lines in UTF-8 written in code
  // page 852 with CR LF.
  void templates(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    writeFile(coreFolder() / "Szablon" / "Szablon.ini", rt::utf8ToCp852(text));
  }
  template <class P>
  P& open(rt::ClassObject* cls) {
    // A new driver replaces the one of an earlier call, and the earlier page goes with it. P may
    // be a base of the class that cls builds; if the page is not a P at all, the cast to a
    // reference throws and the test fails there.
    driver = std::make_unique<core::PageDriver>();
    EXPECT_TRUE(driver->add(*cls));
    return dynamic_cast<P&>(*driver->pages().back().page);
  }
  // The driver's record of the page opened last: its first and last line, its count and its scope.
  const core::DriverPage& driven() { return driver->pages().back(); }

  // Opens the picker on `section` for `field` under `button` and gives the
  // menu it showed.
  std::shared_ptr<core::PopupMenu> picker(OpcjeRozrachunkow& page, const std::string& section,
                                          const std::shared_ptr<core::Widget>& field,
                                          const std::shared_ptr<core::Widget>& button) {
    // szablon() gives back the page itself, not the menu, so the menu is fetched as the topmost
    // popup among the host's windows.
    EXPECT_EQ(page.szablon(section, field, button), page.self());
    return core::Windows::of(host()).top<core::PopupMenu>();
  }
  static std::vector<std::string> captions(const core::PopupMenu& m) {
    std::vector<std::string> out;
    for (const auto& i : m.items()) out.push_back(i.caption);
    return out;
  }
  // Loads the texts into a new object, so that a test compares what was really stored and not what
  // a page still holds in memory.
  static foundation::Szablony store() {
    foundation::Szablony s;
    s.load();
    return s;
  }
  // fill gets a new object that was never loaded, so texts left unset by it are not carried over
  // from an earlier save. Set every text the test relies on.
  static void saveStore(const std::function<void(foundation::Szablony&)>& fill) {
    foundation::Szablony s;
    fill(s);
    s.Save();
  }

  std::shared_ptr<TestFirma> firma;
  std::unique_ptr<core::PageDriver> driver;
};

// ---- the signature page and the template picker ----

TEST_F(SettlementsTest, SignatureRowLoadsAndSavesAsTypedKeepingTheOtherTexts) {
  // All seven texts differ, so a save that swapped or dropped one would show. The spaces in \"
  // NOTA \" have to survive the round trip too.
  saveStore([](foundation::Szablony& s) {
    s.RPodpis = "Anna Nowak";
    s.RNTytul = " NOTA ";
    s.RNNaglowek = "Nagłówek noty";
    s.RNStopka = "Stopka noty";
    s.RWTytul = "WEZWANIE";
    s.RWNaglowek = "Nagłówek wezwania";
    s.RWStopka = "Stopka\r\nwezwania";
  });
  auto& p = open<OpcjeRozrachunkow>(OPCJEROZRACHUNKOW());
  // The signature row sits on the starting line and the end line is the same, so the page leaves
  // the running line where it was.
  const double y = driven().startLine;
  EXPECT_EQ(driven().endLine, y);
  EXPECT_EQ(driven().count, 1);
  EXPECT_EQ(driven().scope, "USTAW");
  const testing_pages::ExpectedChild expected[] = {
      {"Napis", "Podpis", {10, y}, {}, {}},
      {"PoleTekstowe", "", {110, y}, {460, 20}, 1279},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(p, expected));
  EXPECT_EQ(p.oPodpis->maxLength(), 100u);
  EXPECT_EQ(p.oPodpis->text(), "Anna Nowak");
  EXPECT_EQ(p.get("oPodpis"), rt::Value(p.oPodpis)) << "visible to the host";

  // The outer spaces are typed on purpose: the signature is stored exactly as typed, unlike the
  // e-mail texts of the note and demand pages, which lose theirs.
  p.oPodpis->userSetText("  Jan Kowalski, prezes  ");
  ASSERT_TRUE(driver->confirm());
  const foundation::Szablony s = store();
  EXPECT_EQ(s.RPodpis, "  Jan Kowalski, prezes  ");
  // The page shows only the signature, yet the store is saved as one object. A save that did not
  // begin with the stored texts would blank these six.
  EXPECT_EQ(s.RNTytul, " NOTA ");
  EXPECT_EQ(s.RNNaglowek, "Nagłówek noty");
  EXPECT_EQ(s.RNStopka, "Stopka noty");
  EXPECT_EQ(s.RWTytul, "WEZWANIE");
  EXPECT_EQ(s.RWNaglowek, "Nagłówek wezwania");
  EXPECT_EQ(s.RWStopka, "Stopka\r\nwezwania");
}

TEST_F(SettlementsTest, PickerOffersTheTemplatesUpToTheFirstGap) {
  // The two sides of the caption limit: 80 characters are shown whole, while 81 are cut to the
  // first 80 with \"...\" added.
  const std::string t80(80, 'a');
  const std::string t81 = std::string(80, 'b') + "c";
  templates({
      "[RNNaglowek]",
      "1=\"Pierwszy\"",
      "2=  \"Drugi;wiersz\" i to poza cudzysłowem",
      "4=\"Czwarty nie jest już w menu\"",
      "[RNStopka]",
      "1=\"" + t80 + "\"",
      "2=\"" + t81 + "\"",
      "3=bez cudzysłowu",
      "4=\"bez końca",
      "5=\"\"",
      "6=\"po pustym\"",
      "7=",
      "8=\"za kluczem bez wartości\"",
  });
  auto& p = open<OpcjeRozrachunkow>(OPCJEROZRACHUNKOW());
  // The signature page has no example button of its own, so the test makes a field and a button
  // for it; the picker takes them as arguments.
  auto field = core::PoleOpisu::make(&p, {100, 0}, {340, 40}, {}, true, true);
  auto button = core::PrzyciskZIkona::make(&p, {450, 0}, {100, 25}, "Przykład", 117);

  auto menu = picker(p, "RNNaglowek", field, button);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(captions(*menu), (std::vector<std::string>{"Pierwszy", "Drugi wiersz"}));
  EXPECT_TRUE(menu->isOpen());
  EXPECT_EQ(menu->owner(), button.get());
  EXPECT_EQ(menu->popupPos(), (core::Point{0, 0})) << "the button's lower left corner";
  // Old text goes in first, since with an empty field a replacement could not be told from an
  // insertion.
  field->ustawDana("stary nagłówek");
  // Picks count from 1, so 2 is \"Drugi;wiersz\". Its semicolon shows as a space in the one-line
  // caption and becomes CR LF in the field.
  ASSERT_TRUE(menu->userPick(2));
  EXPECT_EQ(field->text(), "Drugi\r\nwiersz") << "the whole field replaced, ';' a line break";

  // The section is asked for in small letters and still finds [RNStopka], so the case of section
  // names does not matter.
  menu = picker(p, "rnstopka", field, button);
  // Entries 3, 4 and 5 all come out empty but keep their places, so picking by number still
  // matches the file. Key 7 has nothing after the equals sign and ends the list, which is why
  // number 8 is missing.
  EXPECT_EQ(captions(*menu),
            (std::vector<std::string>{t80, std::string(80, 'b') + "...", "", "", "", "po pustym"}))
      << "a value without quotes, or without its closing one, gives an empty template; "
         "a key without a value ends the list";
  ASSERT_TRUE(menu->userPick(2));
  EXPECT_EQ(field->text(), t81) << "the whole template goes into the field";
}

TEST_F(SettlementsTest, BankMacrosComeFromTheCompanysAccount) {
  // The first template uses all three macros and line breaks; the second repeats one macro, so
  // replacing only its first occurrence would fail.
  templates({
      "[RWStopka]",
      "1=\"Wpłata na rachunek:;$BANK$;$KONTO$ (SWIFT $SWIFT$)\"",
      "2=\"$KONTO$ i jeszcze raz $KONTO$\"",
  });
  auto& p = open<OpcjeRozrachunkow>(OPCJEROZRACHUNKOW());
  auto field = core::PoleOpisu::make(&p, {100, 0}, {340, 40}, {}, true, true);
  auto button = core::ProstyPrzycisk::make(&p, {450, 0}, {100, 25}, "Przykład");
  // The lookup in KONTAB may use a work area of its own; the area selected before the picker must
  // be selected again after it.
  const int areasBefore = common::workAreas().selected();

  // One company account with the captions and the field text it should lead to. The captions have
  // spaces where the field has line breaks.
  struct Case {
    std::string konto;
    std::vector<std::string> captions;
    std::string first;  // the first template as it goes into the field
  };
  const Case cases[] = {
      {kKontoFirmy,
       // 84 characters once filled in: the caption is cut at 80.
       {"Wpłata na rachunek: PKO Bank Polski 27 1020 4795 0000 9502 0012 3456 (SWIFT BPKO...",
        std::string(kKontoFirmy) + " i jeszcze raz " + kKontoFirmy},
       "Wpłata na rachunek:\r\nPKO Bank Polski\r\n27 1020 4795 0000 9502 0012 3456 (SWIFT "
       "BPKOPLPW)"},
      // Not in KONTAB, and a number that would find every row if it were
      // pasted into the query: the macros stay as written.
      {"00 0000",
       {"Wpłata na rachunek: $BANK$ $KONTO$ (SWIFT $SWIFT$)", "$KONTO$ i jeszcze raz $KONTO$"},
       "Wpłata na rachunek:\r\n$BANK$\r\n$KONTO$ (SWIFT $SWIFT$)"},
      {"1' OR '1'='1",
       {"Wpłata na rachunek: $BANK$ $KONTO$ (SWIFT $SWIFT$)", "$KONTO$ i jeszcze raz $KONTO$"},
       "Wpłata na rachunek:\r\n$BANK$\r\n$KONTO$ (SWIFT $SWIFT$)"},
      {"",
       {"Wpłata na rachunek: $BANK$ $KONTO$ (SWIFT $SWIFT$)", "$KONTO$ i jeszcze raz $KONTO$"},
       "Wpłata na rachunek:\r\n$BANK$\r\n$KONTO$ (SWIFT $SWIFT$)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.konto);
    // The page stays open while the account changes, so this also checks that the account is
    // looked up at each picker call and not kept from the page's opening.
    firma->Konto = c.konto;
    auto menu = picker(p, "RWStopka", field, button);
    EXPECT_EQ(captions(*menu), c.captions);
    menu->userPick(1);
    EXPECT_EQ(field->text(), c.first);
    EXPECT_EQ(common::workAreas().selected(), areasBefore) << "every query closed again";
  }
  // The accounts are untouched.
  auto t = tables::DbfTable::open(path("KONTAB"));
  EXPECT_EQ(t->recordCount(), 2u);
}

TEST_F(SettlementsTest, MissingFileOrSectionGivesAnEmptyMenu) {
  auto& p = open<OpcjeRozrachunkow>(OPCJEROZRACHUNKOW());
  auto field = core::PoleOpisu::make(&p, {100, 0}, {340, 40}, {}, true, true);
  auto button = core::ProstyPrzycisk::make(&p, {450, 0}, {100, 25}, "Przykład");
  // No template file has been written yet at this point. The picker still opens a menu, only
  // without items, so callers get a popup and not null.
  auto menu = picker(p, "RNNaglowek", field, button);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->items().empty());
  EXPECT_TRUE(menu->isOpen());
  // Now the file exists but holds only the footer section; the footer's template must not turn up
  // in the header's menu.
  templates({"[RNStopka]", "1=\"Stopka\""});
  EXPECT_TRUE(picker(p, "RNNaglowek", field, button)->items().empty());
}

TEST_F(SettlementsTest, AFileInAnotherEncodingOrWithLongLinesKeepsTheMenuReadable) {
  // UTF-8 bytes read as code page 852, a tab, and a template of 500
  // characters: one-line captions of at most 80 characters and "...", whole
  // characters only, and the whole text inserted.
  const std::string longText(500, 'x');
  // Written as it stands, without the conversion that templates() does, so the picker meets bytes
  // that are not in the code page it expects.
  std::string bytes = "[RNNaglowek]\r\n1=\"Zażółć\tgęślą jaźń\"\r\n2=\"" + longText + "\"\r\n";
  writeFile(coreFolder() / "Szablon" / "Szablon.ini", bytes);
  auto& p = open<OpcjeRozrachunkow>(OPCJEROZRACHUNKOW());
  auto field = core::PoleOpisu::make(&p, {100, 0}, {340, 40}, {}, true, true);
  auto button = core::ProstyPrzycisk::make(&p, {450, 0}, {100, 25}, "Przykład");
  auto menu = picker(p, "RNNaglowek", field, button);
  ASSERT_EQ(menu->items().size(), 2u);
  const std::string first = menu->items()[0].caption;
  EXPECT_EQ(first.find('\t'), std::string::npos);
  // Turns the caption into code page 852 and back and compares the byte counts only. The letters
  // themselves are not compared, as they cannot read as the original words.
  EXPECT_EQ(rt::cp852ToUtf8(rt::utf8ToCp852(first)).size(), first.size()) << "valid text";
  EXPECT_EQ(menu->items()[1].caption, std::string(80, 'x') + "...");
  // The caption was cut to 83 characters with its dots, but the pick must put in all 500.
  menu->userPick(2);
  EXPECT_EQ(field->text(), longText);
}

// ---- the interest note and payment demand pages ----

TEST_F(SettlementsTest, NoteLayoutInTwoFrames) {
  auto& p = open<OpcjeRozrachunkowNota>(OPCJEROZRACHUNKOWNOTA());
  const double y = driven().startLine;
  // The lower frame begins 400 below the starting line and the page ends 10 further down.
  EXPECT_EQ(driven().endLine, y - 410);
  EXPECT_EQ(driven().count, 16);
  EXPECT_EQ(driven().scope, "USTAW");
  // The note page derives from the signature page and takes the scope and the picker from it,
  // while its widgets are its own.
  EXPECT_EQ(OPCJEROZRACHUNKOWNOTA()->base(), OPCJEROZRACHUNKOW());
  for (const auto& m : OPCJEROZRACHUNKOWNOTA()->classMessages()) {
    EXPECT_NE(m.name, "scope") << "inherited from the signature page";
  }
  // Positions are lower left corners and y grows upwards. The upper frame spans y - 120 to y + 20
  // and the lower one y - 400 to y - 120, so they touch but do not overlap.
  const testing_pages::ExpectedChild page[] = {
      {"Ramka", "", {10, y - 120}, {560, 140}, {}},
      {"RamkaGrupujaca", "", {10, y - 400}, {560, 280}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(p, page));
  // Inside a frame the positions count from the frame's own corner. The header field covers 60 to
  // 100 and the footer field 10 to 50, which leaves 10 between them.
  const testing_pages::ExpectedChild title[] = {
      {"Napis", "Tytuł", {10, 110}, {}, {}},
      {"PoleTekstowe", "", {100, 110}, {450, 20}, 1276},
      {"Napis", "Nagłówek", {10, 80}, {}, {}},
      {"PoleOpisu", "", {100, 60}, {340, 40}, 1277},
      {"PrzyciskZIkona", "Przykład", {450, 75}, {100, 25}, {}},
      {"Napis", "Stopka", {10, 40}, {}, {}},
      {"PoleOpisu", "", {100, 10}, {340, 40}, 1278},
      {"PrzyciskZIkona", "Przykład", {450, 25}, {100, 25}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p.children()[0], title));
  // The macro buttons stand in four columns of width 130; the last one ends at 420 + 130 = 550,
  // the same right edge as the fields with 100 + 450. Their captions matter beyond the looks, as
  // button() finds them by caption.
  const testing_pages::ExpectedChild mail[] = {
      {"Napis", "Temat e-maila", {10, 240}, {}, {}},
      {"PoleOpisu", "", {100, 240}, {450, 20}, {}},
      {"Napis", "Treść e-maila", {10, 210}, {}, {}},
      {"PoleOpisu", "", {100, 100}, {450, 130}, {}},
      {"Napis", "Makra", {10, 90}, {}, {}},
      {"ProstyPrzycisk", "Kwota", {10, 70}, {130, 20}, {}},
      {"ProstyPrzycisk", "Nazwa nadawcy", {147, 70}, {130, 20}, {}},
      {"ProstyPrzycisk", "NIP nadawcy", {286, 70}, {130, 20}, {}},
      {"ProstyPrzycisk", "Adres nadawcy", {420, 70}, {130, 20}, {}},
      {"ProstyPrzycisk", "Podpis", {10, 45}, {130, 20}, {}},
      {"ProstyPrzycisk", "Nazwa odbiorcy", {147, 45}, {130, 20}, {}},
      {"ProstyPrzycisk", "NIP odbiorcy", {286, 45}, {130, 20}, {}},
      {"ProstyPrzycisk", "Adres odbiorcy", {420, 45}, {130, 20}, {}},
      {"ProstyPrzycisk", "Numer konta", {10, 20}, {130, 20}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p.children()[1], mail));
  testing_pages::expectInsideAndApart(p);  // the frames within the room of the page's count
  for (const auto& frame : p.children()) testing_pages::expectInsideAndApart(*frame);
  EXPECT_EQ(dynamic_cast<core::PrzyciskZIkona&>(*p.children()[0]->children()[4]).icon(), 117);
  // The pointer comes from the signature page and stays null here, so code shared by both pages
  // has to allow for that, saving included.
  EXPECT_TRUE(p.oPodpis == nullptr) << "the signature is not on this page";
  EXPECT_FALSE(p.oNotaTemat->wordWrap());
  EXPECT_TRUE(p.oNotaNaglowek->wordWrap());
}

TEST_F(SettlementsTest, DemandLayoutInTwoFrames) {
  auto& p = open<OpcjeRozrachunkowWezwanie>(OPCJEROZRACHUNKOWWEZWANIE());
  const double y = driven().startLine;
  // The frames are 10 apart here, the upper ending at y - 120 and the lower starting at y - 130.
  // With 10 more below the lower frame this makes 450.
  EXPECT_EQ(driven().endLine, y - 450);
  EXPECT_EQ(driven().scope, "USTAW");
  const testing_pages::ExpectedChild page[] = {
      {"Ramka", "", {10, y - 120}, {560, 140}, {}},
      {"Ramka", "", {10, y - 440}, {560, 310}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(p, page));
  // Children 1, 3 and 6 are the title, header and footer fields; the labels and the header's
  // example button take the numbers between.
  const auto& title = p.children()[0]->children();
  EXPECT_EQ(title[1]->help(), rt::Value(1273));
  EXPECT_EQ(title[3]->help(), rt::Value(1274));
  EXPECT_EQ(title[6]->help(), rt::Value(1275));
  // Everything the note page also has stands 40 higher here, for example the subject at 280
  // instead of 240. That makes room for the invoice label and its row of four buttons at the
  // bottom.
  const testing_pages::ExpectedChild mail[] = {
      {"Napis", "Temat e-maila", {10, 280}, {}, {}},
      {"PoleOpisu", "", {100, 280}, {450, 20}, {}},
      {"Napis", "Treść e-maila", {10, 250}, {}, {}},
      {"PoleOpisu", "", {100, 140}, {450, 130}, {}},
      {"Napis", "Makra", {10, 130}, {}, {}},
      {"ProstyPrzycisk", "Kwota", {10, 110}, {130, 20}, {}},
      {"ProstyPrzycisk", "Nazwa nadawcy", {147, 110}, {130, 20}, {}},
      {"ProstyPrzycisk", "NIP nadawcy", {286, 110}, {130, 20}, {}},
      {"ProstyPrzycisk", "Adres nadawcy", {420, 110}, {130, 20}, {}},
      {"ProstyPrzycisk", "Podpis", {10, 85}, {130, 20}, {}},
      {"ProstyPrzycisk", "Nazwa odbiorcy", {147, 85}, {130, 20}, {}},
      {"ProstyPrzycisk", "NIP odbiorcy", {286, 85}, {130, 20}, {}},
      {"ProstyPrzycisk", "Adres odbiorcy", {420, 85}, {130, 20}, {}},
      {"ProstyPrzycisk", "Numer konta", {10, 60}, {130, 20}, {}},
      {"Napis", "Dotyczy tylko pierwszej/jedynej faktury:", {10, 35}, {}, {}},
      {"ProstyPrzycisk", "Numer faktury", {10, 10}, {130, 20}, {}},
      {"ProstyPrzycisk", "Data wystawienia faktury", {147, 10}, {130, 20}, {}},
      {"ProstyPrzycisk", "Termin płatności", {286, 10}, {130, 20}, {}},
      {"ProstyPrzycisk", "Dni zwłoki płatności", {420, 10}, {130, 20}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p.children()[1], mail));
  testing_pages::expectInsideAndApart(p);  // the frames within the room of the page's count
  for (const auto& frame : p.children()) testing_pages::expectInsideAndApart(*frame);
}

// The button of the e-mail frame with this caption.
core::ProstyPrzycisk& button(core::OpcjeCustom& page, const std::string& caption) {
  // Child 1 of the page is the e-mail frame on both pages. The class is checked as well as the
  // caption, so a label with the same words cannot be taken for the button.
  for (const auto& w : page.children()[1]->children()) {
    if (w->className() == "ProstyPrzycisk" && w->caption() == caption) {
      return dynamic_cast<core::ProstyPrzycisk&>(*w);
    }
  }
  // The function returns a reference and has nothing to give back for an unknown caption; the
  // exception makes the test fail with the caption in its message.
  throw std::runtime_error("no button " + caption);
}

// The page's five fields as one short string: title|header|footer|subject|body.
template <class F>
std::string fields(const F& f) {
  std::string out;
  // The bar goes before every field but the first, so empty fields keep their place.
  // \"|||%kwota%|\" means that only the subject, the fourth of five, has text.
  for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "|" : "") + f[i]->text();
  return out;
}

TEST_F(SettlementsTest, NoteMacrosGoIntoTheEmailFieldLeftLast) {
  auto& p = open<OpcjeRozrachunkowNota>(OPCJEROZRACHUNKOWNOTA());
  const std::vector<core::EditField*> all{p.oNotaTytul.get(), p.oNotaNaglowek.get(),
                                          p.oNotaStopka.get(), p.oNotaTemat.get(),
                                          p.oNotaTresc.get()};
  // The steps build on each other: expected is the state of all five fields after this step and
  // those before it, so their order matters.
  struct Step {
    std::function<void()> act;
    const char* expected;
  };
  // With nothing visited, the first macro goes into the subject. Typing in the body moves the
  // target there; typing in the header or the title does not move it away, so %podpis% still lands
  // in the body. Focus alone, without typing, brings it back to the subject.
  const Step steps[] = {
      {[&] { button(p, "Kwota").userPress(); }, "|||%kwota%|"},
      {[&] { p.oNotaTresc->userType("Do zapłaty "); }, "|||%kwota%|Do zapłaty "},
      {[&] { button(p, "Numer konta").userPress(); }, "|||%kwota%|Do zapłaty %numerKonta%"},
      {[&] { p.oNotaNaglowek->userType("N"); }, "|N||%kwota%|Do zapłaty %numerKonta%"},
      {[&] { button(p, "Podpis").userPress(); }, "|N||%kwota%|Do zapłaty %numerKonta%%podpis%"},
      {[&] { p.oNotaTytul->userType("T"); }, "T|N||%kwota%|Do zapłaty %numerKonta%%podpis%"},
      {[&] { p.oNotaTemat->userFocus(); }, "T|N||%kwota%|Do zapłaty %numerKonta%%podpis%"},
      {[&] { button(p, "NIP odbiorcy").userPress(); },
       "T|N||%kwota%%nipOdbiorcy%|Do zapłaty %numerKonta%%podpis%"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(fields(all), s.expected);
  }
  // The current target is visible to the host as oNota; it is the subject, the e-mail field
  // focused last.
  EXPECT_EQ(p.get("oNota"), rt::Value(p.oNotaTemat));
}

TEST_F(SettlementsTest, DemandMacrosGoIntoTheHeaderUntilAnEmailFieldWasLeft) {
  auto& p = open<OpcjeRozrachunkowWezwanie>(OPCJEROZRACHUNKOWWEZWANIE());
  const std::vector<core::EditField*> all{p.oWezwanieTytul.get(), p.oWezwanieNaglowek.get(),
                                          p.oWezwanieStopka.get(), p.oWezwanieTemat.get(),
                                          p.oWezwanieTresc.get()};
  struct Step {
    std::function<void()> act;
    const char* expected;
  };
  // Unlike the note page, the target at the start is the header. Typing in the footer leaves it
  // there, and the body takes it over once used. Returning to the header does not win it back, so
  // %podpis% goes into the body; focusing the subject moves it again.
  const Step steps[] = {
      {[&] { button(p, "Numer faktury").userPress(); }, "|%numerFaktury%|||"},
      {[&] { p.oWezwanieStopka->userType("S"); }, "|%numerFaktury%|S||"},
      {[&] { button(p, "Kwota").userPress(); }, "|%numerFaktury%%kwota%|S||"},
      {[&] { p.oWezwanieTresc->userType("B "); }, "|%numerFaktury%%kwota%|S||B "},
      {[&] { button(p, "Dni zwłoki płatności").userPress(); },
       "|%numerFaktury%%kwota%|S||B %dniZwlokiPlatnosciFaktury%"},
      {[&] { p.oWezwanieNaglowek->userFocus(); },
       "|%numerFaktury%%kwota%|S||B %dniZwlokiPlatnosciFaktury%"},
      {[&] { button(p, "Podpis").userPress(); },
       "|%numerFaktury%%kwota%|S||B %dniZwlokiPlatnosciFaktury%%podpis%"},
      {[&] { p.oWezwanieTemat->userFocus(); },
       "|%numerFaktury%%kwota%|S||B %dniZwlokiPlatnosciFaktury%%podpis%"},
      {[&] { button(p, "Termin płatności").userPress(); },
       "|%numerFaktury%%kwota%|S|%terminPlatnosciFaktury%|B %dniZwlokiPlatnosciFaktury%%podpis%"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(fields(all), s.expected);
  }
}

TEST_F(SettlementsTest, NoteAndDemandSaveTheirOwnTextsAndKeepTheOthers) {
  // The function that gives the page's class and the names of the two public variables that hold
  // its e-mail texts.
  struct Case {
    rt::ClassObject* (*cls)();
    const char* temat;
    const char* tresc;
  };
  const Case cases[] = {
      {OPCJEROZRACHUNKOWNOTA, "cNotaOdsetkowaMailTemat", "cNotaOdsetkowaMailTresc"},
      {OPCJEROZRACHUNKOWWEZWANIE, "cWezwanieDoZaplatyMailTemat", "cWezwanieDoZaplatyMailTresc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls()->name());
    // Runs for both cases, so the second page starts from these texts and not from those the first
    // one saved. Each value names its own field, which makes a mix-up visible.
    saveStore([](foundation::Szablony& s) {
      s.RPodpis = "Podpis";
      s.RNTytul = "NT";
      s.RNNaglowek = "NN";
      s.RNStopka = "NS";
      s.RWTytul = "WT";
      s.RWNaglowek = "WN";
      s.RWStopka = "WS";
    });
    host().set(c.temat, "Temat");
    host().set(c.tresc, "Treść");
    const bool nota = c.cls == OPCJEROZRACHUNKOWNOTA;
    // Opened as the common base because the two pages name their fields differently. The fields
    // are therefore reached by their places in the frames, which must stay in step with the layout
    // tests.
    auto& p = open<OpcjeRozrachunkow>(c.cls());
    const auto& title = p.children()[0]->children();
    const auto& mail = p.children()[1]->children();
    auto& tytul = dynamic_cast<core::EditField&>(*title[1]);
    auto& naglowek = dynamic_cast<core::EditField&>(*title[3]);
    auto& stopka = dynamic_cast<core::EditField&>(*title[6]);
    auto& temat = dynamic_cast<core::EditField&>(*mail[1]);
    auto& tresc = dynamic_cast<core::EditField&>(*mail[3]);
    EXPECT_EQ(tytul.text(), nota ? "NT" : "WT");
    EXPECT_EQ(naglowek.text(), nota ? "NN" : "WN");
    EXPECT_EQ(stopka.text(), nota ? "NS" : "WS");
    EXPECT_EQ(temat.text(), "Temat");
    EXPECT_EQ(tresc.text(), "Treść");

    tytul.userSetText("  Tytuł  ");
    naglowek.userSetText(" Wiersz 1\r\nWiersz 2 ");
    // Clearing a field is a change like the others: the empty footer must be stored and must not
    // fall back to the old one.
    stopka.userSetText("");
    temat.userSetText("  Nowy temat  ");
    tresc.userSetText("\r\n Dzień dobry,\r\n\r\n%podpis%\r\n ");
    ASSERT_TRUE(driver->confirm());

    const foundation::Szablony s = store();
    EXPECT_EQ(s.RPodpis, "Podpis");
    EXPECT_EQ(nota ? s.RNTytul : s.RWTytul, "  Tytuł  ");
    EXPECT_EQ(nota ? s.RNNaglowek : s.RWNaglowek, " Wiersz 1\r\nWiersz 2 ");
    EXPECT_EQ(nota ? s.RNStopka : s.RWStopka, "");
    EXPECT_EQ(nota ? s.RWTytul : s.RNTytul, nota ? "WT" : "NT");
    EXPECT_EQ(nota ? s.RWNaglowek : s.RNNaglowek, nota ? "WN" : "NN");
    EXPECT_EQ(nota ? s.RWStopka : s.RNStopka, nota ? "WS" : "NS");
    // The e-mail texts lose spaces and line breaks at both ends, while the blank line inside the
    // body stays. The template texts above were kept as typed.
    EXPECT_EQ(host().get(c.temat), rt::Value("Nowy temat"));
    EXPECT_EQ(host().get(c.tresc), rt::Value("Dzień dobry,\r\n\r\n%podpis%"));

    // The template texts the page changed are in the company's history; the
    // e-mail texts go with the options object's save.
    const core::ChangeJournal journal(root());
    // Only the change itself is taken from each entry; whatever else an entry carries is left out
    // of the comparison.
    std::vector<core::JournalChange> recorded;
    for (const auto& e : journal.read().entries) recorded.push_back(e.change);
    const std::string page = nota ? "Nota odsetkowa" : "Wezwanie do zapłaty";
    // Page, field, old text and new text, in the order title, header, footer. The comparison is
    // exact, so an entry for the signature or the e-mail texts would fail it.
    const std::vector<core::JournalChange> expected = {
        {page, "Tytuł", nota ? "NT" : "WT", "  Tytuł  "},
        {page, "Nagłówek", nota ? "NN" : "WN", " Wiersz 1\r\nWiersz 2 "},
        {page, "Stopka", nota ? "NS" : "WS", ""},
    };
    EXPECT_EQ(recorded, expected);
    // Both cases use the same company folder; without this the second would also read the first
    // one's three entries.
    std::filesystem::remove(journal.file());
  }
}

TEST_F(SettlementsTest, ExampleButtonsReplaceOnlyTheirOwnField) {
  templates({"[RNNaglowek]", "1=\"Nagłówek z szablonu;$BANK$\"", "[RNStopka]",
             "1=\"Stopka z szablonu\"", "2=\"Druga stopka\""});
  auto& p = open<OpcjeRozrachunkowNota>(OPCJEROZRACHUNKOWNOTA());
  // Both fields get old text, so each pick can be checked twice: its own field changes and the
  // other one keeps what it had.
  p.oNotaNaglowek->ustawDana("stary nagłówek");
  p.oNotaStopka->ustawDana("stara stopka");
  // Typing here makes the body the macro target, which the last check of the test relies on.
  p.oNotaTresc->userType("treść");
  const auto& title = p.children()[0]->children();
  // Child 4 is the button beside the header field and child 7 the one beside the footer field.
  auto& naglowekButton = dynamic_cast<core::PrzyciskZIkona&>(*title[4]);
  auto& stopkaButton = dynamic_cast<core::PrzyciskZIkona&>(*title[7]);

  ASSERT_TRUE(naglowekButton.userPress());
  auto menu = core::Windows::of(host()).top<core::PopupMenu>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->owner(), &naglowekButton);
  EXPECT_EQ(captions(*menu), (std::vector<std::string>{"Nagłówek z szablonu PKO Bank Polski"}));
  menu->userPick(1);
  EXPECT_EQ(p.oNotaNaglowek->text(), "Nagłówek z szablonu\r\nPKO Bank Polski");
  EXPECT_EQ(p.oNotaStopka->text(), "stara stopka");

  ASSERT_TRUE(stopkaButton.userPress());
  menu = core::Windows::of(host()).top<core::PopupMenu>();
  EXPECT_EQ(menu->owner(), &stopkaButton);
  // Only the footer section has a second template, so this pick also shows that the button opened
  // its own section.
  menu->userPick(2);
  EXPECT_EQ(p.oNotaStopka->text(), "Druga stopka");
  EXPECT_EQ(p.oNotaNaglowek->text(), "Nagłówek z szablonu\r\nPKO Bank Polski");
  EXPECT_EQ(p.oNotaTresc->text(), "treść");
  EXPECT_EQ(p.oNota, p.oNotaTresc) << "a header or footer never becomes the macro target";
}

}  // namespace
