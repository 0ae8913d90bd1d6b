/*
 * Checks the invoice numbering page from its layout to what it stores in FIRMA, and the questions
 * it asks on the way. company() writes the stored pattern, the numbering type and some documents;
 * page() then builds the fields and loads them, and a test edits them, queues answers and calls
 * poprawnie() and zapisz(). List items count from 1 while TYP_NUMER counts from 0, so item 2,
 * separate numbering for each month, is stored as 1. Patterns are kept in a field of 45
 * characters, which is why expected values carry trailing blanks.
 */
#include <gtest/gtest.h>

#include "host/core/change_journal.h"

#include <map>
#include <string>
#include <vector>

#include "host/common/text.h"
#include "host/common/work_areas.h"
#include "host/foundation/numer_faktury.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "pages/bookkeeping/opcje_numeracji_faktur.h"
#include "pages/framework/firma_zapis.h"
#include "tests/fixtures/company_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

using pages::OpcjeNumeracjiFaktur;
using testing_host::Record;

// Asked when the open year, 2026 in these tests, already has documents and the pattern or the
// numbering type changes.
const std::string kDocumentsQuestion =
    "Ponieważ w obecnym roku księgowym zostały już wprowadzone dokumenty magazynowe, bądź "
    "faktury innej numeracji, zmiana numeracji może zakłócić pracę działania programu, łącznie z "
    "brakiem możliwości podglądu dokumentów. Czy jesteś pewien, że chcesz kontynuować?";
// Asked only for a changed pattern; a new numbering type alone needs no restart.
const std::string kRestartQuestion =
    "Zmiana numeracji faktur wymaga ponownego uruchomienia programu. Czy chcesz kontynuować?";

// Joins with CR LF as the example field does, with none after the last line. The separator depends
// on text being there already, so an empty string at the front would leave no line of its own.
std::string lines(const std::vector<std::string>& l) {
  std::string out;
  for (const auto& s : l) out += (out.empty() ? "" : "\r\n") + s;
  return out;
}

class NumeracjaFaktur : public testing_host::CompanyFixture {
 protected:
  // The company with its stored pattern and numbering type, and documents of
  // the given years.
  void company(const std::string& formatFa, int typNumer, const std::vector<int>& documentYears) {
    // Puts the company into a single record. The page compares its fields with this record both
    // when asking and when saving, so a test must call this before page() loads.
    makeTable(tables::firmaLayout(), {{{"FORMAT_FA", formatFa}, {"TYP_NUMER", typNumer}}});
    std::vector<Record> docs;
    for (int y : documentYears) docs.push_back({{"ROK", y}, {"SYMBOL", "FV"}});
    makeTable(tables::obrotyDLayout(), docs);
  }

  // Reads through a handle of its own, so it shows the value on disk with its padding and does not
  // disturb the selected work area.
  rt::Value firma(const char* field) {
    auto t = tables::DbfTable::open(path("FIRMA"));
    t->goTop();
    return t->get(field);
  }

  // Builds the page directly, without a page driver. Validation and saving therefore happen only
  // when a test calls them, and a test can save a pair of values that poprawnie() would reject.
  std::shared_ptr<OpcjeNumeracjiFaktur> page(bool load = true) {
    auto p = std::dynamic_pointer_cast<OpcjeNumeracjiFaktur>(OPCJENUMERACJIFAKTUR()->newObject());
    rt::Args args{300};
    // tworzPola takes the starting line and writes the line it ends at back into the same
    // argument.
    p->send("tworzPola", args);
    m_endLine = args[0].asNumber();
    // Without loading, the fields keep the defaults set while building, and no FIRMA table is
    // needed.
    if (load) p->wczytaj();
    return p;
  }

  double m_endLine = 0;
};

TEST_F(NumeracjaFaktur, ClassAndLayout) {
  rt::ClassObject* cls = OPCJENUMERACJIFAKTUR();
  EXPECT_EQ(cls->sendClass("count"), rt::Value(7));
  EXPECT_EQ(cls->sendClass("scope"), rt::Value("FIRMA"));
  EXPECT_EQ(cls->base()->name(), "OpcjeCustom");
  auto p = page(false);
  // The rows use 190 of the 300, so the running line ends at 110, where the legend and the example
  // stand.
  EXPECT_EQ(m_endLine, 300 - 30 - 30 - 20 - 110);

  const testing_pages::ExpectedChild expected[] = {
      {"Napis", "Numeracja faktur", {10, 300}, {}, {}},
      {"PoleTekstowe", "", {150, 300}, {200, 20}, {}},
      {"Napis", "Numeracja", {10, 270}, {}, {}},
      {"PoleZwijane", "", {150, 90}, {200, 200}, 975},
      {"ProstyPrzycisk", "nnnnn/RRRR", {10, 240}, {130, 20}, {}},
      {"ProstyPrzycisk", "nnnnn/MM/RRRR", {147, 240}, {130, 20}, {}},
      {"ProstyPrzycisk", "RR/MM/nnnnn", {286, 240}, {130, 20}, {}},
      {"ProstyPrzycisk", "RR/nnnnn", {420, 240}, {130, 20}, {}},
      {"Napis", "Legenda:", {10, 220}, {}, {}},
      {"Napis", "Przykład:", {390, 220}, {}, {}},
      {"PoleOpisu", "", {10, 110}, {370, 100}, {}},
      {"PoleOpisu", "", {390, 110}, {180, 100}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p, expected));
  // Children are picked by their place in the table above: 4 to 7 are the preset buttons and 10 is
  // the legend.
  const auto& kids = p->children();
  EXPECT_EQ(p->oNumeracjaFaktur->maxLength(), 45u);
  EXPECT_EQ(p->oNumeracjaFaktur->text(), "nnnnn/RRRR/CCCCCCCCC");
  EXPECT_EQ(p->oPreferowanaNumeracja->pobierzZawartosc(), "wspólna dla całego roku");
  EXPECT_EQ(p->oPreferowanaNumeracja->items().at(1).text, "odrębna dla każdego z miesięcy");
  EXPECT_EQ(p->oPrzyklad->text(), "") << "the example waits for wczytaj";
  auto legend = std::dynamic_pointer_cast<core::PoleOpisu>(kids[10]);
  EXPECT_EQ(legend->text(),
            "N - numer z zerami, należy użyć od 2 do 5 znaków N np. NNNNN\r\n"
            "n - numer, należy użyć od 2 do 5 znaków n np. nnnnn\r\n"
            "MM - miesiąc \r\n"
            "mm - miesiąc numeryczny bez zera początkowego\r\n"
            "RRRR - rok czterocyfrowy\r\n"
            "RR - rok dwucyfrowy\r\n"
            "CCCCCCCCC - trzeci człon faktury, może być różny dla serii faktur");
  for (auto* box : {legend.get(), p->oPrzyklad.get()}) {
    EXPECT_FALSE(box->editable());
    EXPECT_FALSE(box->border());
    EXPECT_TRUE(box->isCreated());
  }
  EXPECT_THROW(p->get("oPrzyklad"), rt::RuntimeError) << "members are internal";
  EXPECT_THROW(p->get("formatFaktury"), rt::RuntimeError);
}

// Some patterns are moved right so that they end at position 24: NNNNN/RRRR/CCCCCCCCC has 20
// characters and gets four blanks in front, however many were typed. The same pattern followed by
// /A, or the one with small n, starts at the first position. Each result is then filled with
// blanks to 45, so RR/nnnnn gets 37.
TEST_F(NumeracjaFaktur, StoredFormOfThePattern) {
  struct Case {
    std::string entered;
    std::string stored;
  };
  const Case cases[] = {
      {"NNNNN/MM/RRRR/CCCCCCCCC", " NNNNN/MM/RRRR/CCCCCCCCC" + std::string(21, ' ')},
      {"  NNNNN/RRRR/CCCCCCCCC ", "    NNNNN/RRRR/CCCCCCCCC" + std::string(21, ' ')},
      {"  RR/nnnnn   ", "RR/nnnnn" + std::string(37, ' ')},
      {"NNNNN/RRRR/CCCCCCCCC/A", "NNNNN/RRRR/CCCCCCCCC/A" + std::string(23, ' ')},
      {"nnnnn/MM/RRRR/CCCCCCCCC", "nnnnn/MM/RRRR/CCCCCCCCC" + std::string(22, ' ')},
  };
  auto p = page(false);
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.entered + "'");
    p->oNumeracjaFaktur->ustawDana(c.entered);
    EXPECT_EQ(p->formatFaktury(), c.stored);
  }
}

// The example shows three invoices in January and three in February. With monthly numbering the
// fourth starts again at 1, but only if the pattern contains a month: nnnnn/RRRR runs on to 6 with
// either item.
TEST_F(NumeracjaFaktur, ExampleFollowsPatternAndNumberingType) {
  // page() loads from FIRMA, so the table has to exist even though each case replaces both values.
  company("", 0, {});
  struct Case {
    const char* pattern;
    int item;
    std::vector<std::string> example;
  };
  const Case cases[] = {
      {"nnnnn/RRRR/CCCCCCCCC",
       1,
       {"1/2026/S", "2/2026/S", "3/2026/S", "4/2026/S", "5/2026/S", "6/2026/S"}},
      {"nnnnn/RRRR/CCCCCCCCC",
       2,
       {"1/2026/S", "2/2026/S", "3/2026/S", "4/2026/S", "5/2026/S", "6/2026/S"}},
      {"RR/MM/nnnnn", 1, {"26/01/1", "26/01/2", "26/01/3", "26/02/4", "26/02/5", "26/02/6"}},
      {"RR/MM/nnnnn", 2, {"26/01/1", "26/01/2", "26/01/3", "26/02/1", "26/02/2", "26/02/3"}},
      {"NNN/mm/CCCCCCCCC", 2, {"001/1/S", "002/1/S", "003/1/S", "001/2/S", "002/2/S", "003/2/S"}},
  };
  auto p = page();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " item " + std::to_string(c.item));
    // The list first, then the text: each user action rebuilds the example.
    ASSERT_TRUE(p->oPreferowanaNumeracja->userPick(c.item));
    p->oNumeracjaFaktur->userSetText(c.pattern);  // false when the text is the same
    EXPECT_EQ(p->oPrzyklad->text(), lines(c.example));
  }
  // Picking the list alone rebuilds it too.
  ASSERT_TRUE(p->oPreferowanaNumeracja->userPick(1));
  EXPECT_EQ(p->oPrzyklad->text(),
            lines({"001/1/S", "002/1/S", "003/1/S", "004/2/S", "005/2/S", "006/2/S"}));
}

TEST_F(NumeracjaFaktur, PresetButtonsSetThePatternUnlessTheFieldIsDisabled) {
  company("", 0, {});
  auto p = page();
  auto button = [&](std::size_t i) {
    return std::dynamic_pointer_cast<core::ProstyPrzycisk>(p->children().at(i));
  };
  // The first two captions are shorter than what their buttons enter: nnnnn/RRRR puts in
  // nnnnn/RRRR/CCCCCCCCC.
  const std::pair<std::size_t, const char*> presets[] = {{4, "nnnnn/RRRR/CCCCCCCCC"},
                                                         {5, "nnnnn/MM/RRRR/CCCCCCCCC"},
                                                         {6, "RR/MM/nnnnn"},
                                                         {7, "RR/nnnnn"}};
  for (const auto& [index, pattern] : presets) {
    SCOPED_TRACE(pattern);
    ASSERT_TRUE(button(index)->userPress());
    EXPECT_EQ(p->oNumeracjaFaktur->text(), pattern);
  }
  EXPECT_EQ(p->oPrzyklad->text(), lines({"26/1", "26/2", "26/3", "26/4", "26/5", "26/6"}));
  // The button still accepts the press but changes nothing. Button 6 is used because its pattern
  // differs from the RR/nnnnn left by the loop, so a change would show.
  p->oNumeracjaFaktur->disable();
  ASSERT_TRUE(button(6)->userPress());
  EXPECT_EQ(p->oNumeracjaFaktur->text(), "RR/nnnnn");
  EXPECT_EQ(p->oPrzyklad->text(), lines({"26/1", "26/2", "26/3", "26/4", "26/5", "26/6"}));
}

TEST_F(NumeracjaFaktur, LoadingFillsBothFieldsAndTheExample) {
  company(" NNNNN/MM/RRRR/CCCCCCCCC", 1, {});
  // Opens another table first, to prove that loading gives the selected work area back as it found
  // it.
  common::OtworzZbior("ObrotyD");
  const int selected = common::Select();
  auto p = page();
  EXPECT_EQ(p->oNumeracjaFaktur->text(), " NNNNN/MM/RRRR/CCCCCCCCC" + std::string(21, ' '))
      << "the stored form, blanks included";
  EXPECT_EQ(p->oPreferowanaNumeracja->selectedItem(), 2);
  EXPECT_EQ(p->oPrzyklad->text(), lines({"00001/01/2026/S", "00002/01/2026/S", "00003/01/2026/S",
                                         "00001/02/2026/S", "00002/02/2026/S", "00003/02/2026/S"}));
  EXPECT_EQ(common::Select(), selected);
  EXPECT_EQ(common::workAreas().table(selected)->name(), "ObrotyD") << "FIRMA was closed";
}

TEST_F(NumeracjaFaktur, EmptyStoredPatternLoadsTheDefault) {
  company("", 0, {});
  auto p = page();
  EXPECT_EQ(p->oNumeracjaFaktur->text(), foundation::NumerFaktury::format());
  common::OtworzZbior("FIRMA");
  // FIRMA is opened here because loading closed it and the property compares the field with the
  // pattern stored there.
  EXPECT_EQ(p->get("zmienionoFormatFaktury"), rt::Value(true))
      << "the default differs from the empty stored pattern";
  p->oNumeracjaFaktur->userSetText("");
  // An empty field equals the 45 stored blanks, so only the text counts and not the padding.
  EXPECT_EQ(p->get("zmienionoFormatFaktury"), rt::Value(false));
}

// RR/nnnnn has no month, so numbering restarted each month would give 26/1 in January and again in
// February. The same pattern is accepted once the numbering runs through the whole year.
TEST_F(NumeracjaFaktur, RejectedPatternMovesTheFocusAndTheValidatorExplains) {
  company("", 0, {});
  auto p = page();
  p->oNumeracjaFaktur->userSetText("RR/nnnnn");
  p->oPreferowanaNumeracja->userPick(2);
  // Forgets earlier focus moves, so that the one checked below can come only from the validator.
  focus().clear();
  EXPECT_FALSE(p->poprawnie());
  EXPECT_EQ(focusedWidget(), p->oNumeracjaFaktur.get());
  // The validator is given the stored numbering type, 1, for item 2 of the list.
  EXPECT_EQ(dialogs().messages(),
            std::vector<std::string>{*foundation::NumerFaktury::formatError("RR/nnnnn", 1)});
  dialogs().clear();
  p->oPreferowanaNumeracja->userPick(1);
  EXPECT_TRUE(p->poprawnie());
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(NumeracjaFaktur, SavingAsksInOrderAndStoresWhatWasAgreed) {
  // The default pattern has 20 characters, so 25 blanks fill the field.
  const std::string defaultStored = "nnnnn/RRRR/CCCCCCCCC" + std::string(25, ' ');
  // The two answers have different reach. A no to the documents question stops everything, while a
  // no to the restart question holds back only the pattern: in the third case the type still
  // changes from 0 to 1.
  struct Case {
    const char* name;
    std::string storedPattern;
    int storedType;
    std::vector<int> documentYears;
    std::string entered;  // empty: leave the loaded pattern
    int item;
    std::vector<bool> answers;
    std::vector<std::string> questions;
    std::string patternAfter;
    int typeAfter;
    bool restart;
  };
  // RR/MM/nnnnn has 11 characters and 34 blanks complete it. Writing the padded form makes an
  // untouched field come back identical.
  const std::string stored45 = "RR/MM/nnnnn" + std::string(34, ' ');
  // Each case: the stored pattern, type and documents; what the user enters
  // and answers; the questions asked; what is stored afterwards.
  // clang-format off
  const Case cases[] = {
      {"default pattern counts as changed",
       "", 0, {2026}, "", 1, {true, true},
       {kDocumentsQuestion, kRestartQuestion}, defaultStored, 0, true},
      {"no to the documents question changes nothing",
       stored45, 0, {2025, 2026}, "RR/nnnnn", 1, {false},
       {kDocumentsQuestion}, stored45, 0, false},
      {"no to the restart question keeps the pattern",
       stored45, 0, {2026}, "RR/mm/nnnnn", 2, {true, false},
       {kDocumentsQuestion, kRestartQuestion}, stored45, 1, false},
      {"only documents of other years: no documents question",
       stored45, 1, {2024, 2025}, "NNNNN/MM/RRRR/CCCCCCCCC", 2, {true},
       {kRestartQuestion}, " NNNNN/MM/RRRR/CCCCCCCCC" + std::string(21, ' '), 1, true},
      {"blanks alone are no change",
       "  RR/MM/nnnnn", 1, {2026}, "RR/MM/nnnnn   ", 2, {},
       {}, "  RR/MM/nnnnn" + std::string(32, ' '), 1, false},
      {"numbering type alone: documents question, no restart",
       stored45, 0, {2026}, "", 2, {true},
       {kDocumentsQuestion}, stored45, 1, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are written anew, because the case before may have changed the company record
    // and had other documents.
    std::filesystem::remove(path("FIRMA"));
    std::filesystem::remove(path("ObrotyD"));
    dialogs().clear();
    // Clears a restart requested by the case before, which would otherwise still be counted at the
    // end of this one.
    app().takeRestartRequest();
    company(c.storedPattern, c.storedType, c.documentYears);
    auto p = page();
    // Leaving the text alone still counts as a change in the first case: the loaded default
    // differs from the empty stored pattern.
    if (!c.entered.empty()) p->oNumeracjaFaktur->userSetText(c.entered);
    p->oPreferowanaNumeracja->userPick(c.item);
    for (bool a : c.answers) dialogs().answer(a);
    // Validation comes before saving and must not use up any of the queued answers.
    ASSERT_TRUE(p->poprawnie());
    p->zapisz();
    EXPECT_EQ(dialogs().questions(), c.questions);
    EXPECT_EQ(firma("FORMAT_FA"), rt::Value(c.patternAfter));
    EXPECT_EQ(firma("TYP_NUMER"), rt::Value(c.typeAfter));
    EXPECT_EQ(app().restartCount(), c.restart ? 1 : 0);
    // Holds after a refusal as well: whichever question ends the saving, the tables it opened are
    // closed.
    EXPECT_EQ(common::Select(), 0) << "no table left selected";
    EXPECT_EQ(common::workAreas().table(1), nullptr) << "FIRMA and ObrotyD closed";
  }
}

// The type is recorded before the pattern, and patterns appear without their padding. There are no
// documents, so one yes for the restart is enough. RR/nnnnn with monthly numbering would fail
// poprawnie(), which this test does not call.
TEST_F(NumeracjaFaktur, WhatWasStoredGoesToTheHistoryOfChanges) {
  company("RR/MM/nnnnn", 0, {});
  auto p = page();
  ASSERT_TRUE(p->oNumeracjaFaktur->userSetText("RR/nnnnn"));
  ASSERT_TRUE(p->oPreferowanaNumeracja->userPick(2));
  dialogs().yes();
  p->zapisz();
  std::vector<core::JournalChange> recorded;
  for (const auto& e : core::ChangeJournal(root()).read().entries) recorded.push_back(e.change);
  const std::vector<core::JournalChange> expected = {
      {"Numeracja faktur", "Numeracja", "wspólna dla całego roku",
       "odrębna dla każdego z miesięcy"},
      {"Numeracja faktur", "Numeracja faktur", "RR/MM/nnnnn", "RR/nnnnn"},
  };
  EXPECT_EQ(recorded, expected);
  SCOPED_TRACE("a restart declined stores no pattern and records none");
  // With the file gone, the check at the end sees only what the second saving adds.
  std::filesystem::remove(core::ChangeJournal(root()).file());
  ASSERT_TRUE(p->oNumeracjaFaktur->userSetText("nnnnn/RRRR"));
  dialogs().no();
  // The type is already stored as 1 and does not change, so the declined pattern is the only thing
  // that could have been recorded.
  p->zapisz();
  EXPECT_TRUE(core::ChangeJournal(root()).read().entries.empty());
}

// Answers like the scripted dialogs and notes, at every question, whether
// ObrotyD is open and whether another workstation could take the company
// record.
class ProbingDialogs : public common::ScriptedDialogs {
 public:
  explicit ProbingDialogs(std::filesystem::path firma) : m_firma(std::move(firma)) {}
  bool ask(const std::string& text) override {
    bool obrotyOpen = false;
    // Looks through the first 16 work areas, as the number under which the page opened ObrotyD is
    // not known here. An area without a table gives null and is skipped.
    for (int area = 1; area <= 16; ++area) {
      if (auto* t = common::workAreas().table(area); t && t->name() == "ObrotyD") obrotyOpen = true;
    }
    auto other = tables::DbfTable::open(m_firma);
    other->goTop();
    // Tries the lock through a second handle, as another workstation would. If it succeeds it is
    // released at once, since keeping it would block the page's own writing after the answer.
    const bool firmaFree = other->lockRecord();
    if (firmaFree) other->unlockRecord();
    seen.push_back(std::string(obrotyOpen ? "ObrotyD open" : "ObrotyD closed") +
                   (firmaFree ? ", FIRMA free" : ", FIRMA locked"));
    // The state is noted before the answer is given, so it shows what holds while the user is
    // still thinking.
    return ScriptedDialogs::ask(text);
  }
  std::vector<std::string> seen;

 private:
  std::filesystem::path m_firma;
};

// The lock must span both questions: otherwise someone else could change the company between the
// answer and the writing. ObrotyD is needed only to look for documents, so it is closed again
// before the restart question.
TEST_F(NumeracjaFaktur, QuestionsAreAskedWhileTheCompanyRecordIsLocked) {
  company("RR/MM/nnnnn", 0, {2026});
  auto probe = std::make_shared<ProbingDialogs>(path("FIRMA"));
  // Installed before the page exists so that both questions reach it. From here on the answers and
  // records are those of probe and not of the fixture's dialogs().
  common::installDialogs(host(), probe);
  auto p = page();
  p->oNumeracjaFaktur->userSetText("RR/nnnnn");
  probe->yes().yes();
  p->zapisz();
  EXPECT_EQ(probe->questions(), (std::vector<std::string>{kDocumentsQuestion, kRestartQuestion}));
  EXPECT_EQ(probe->seen, (std::vector<std::string>{"ObrotyD open, FIRMA locked",
                                                   "ObrotyD closed, FIRMA locked"}))
      << "the documents question while ObrotyD is read, both under the company record's lock";
  EXPECT_EQ(firma("FORMAT_FA"), rt::Value("RR/nnnnn" + std::string(37, ' ')));
  EXPECT_EQ(app().restartCount(), 1);
}

// The document of 2026 and the new pattern would normally bring up both questions. With the
// company record taken, saving gives up before the first, so the user does not answer for nothing.
TEST_F(NumeracjaFaktur, LockedCompanyRecordIsReportedAndNothingIsAskedOrWritten) {
  company("", 0, {2026});
  auto p = page();
  p->oNumeracjaFaktur->userSetText("RR/MM/nnnnn");
  auto other = tables::DbfTable::open(path("FIRMA"));
  other->goTop();
  ASSERT_TRUE(other->lockRecord());
  p->zapisz();
  EXPECT_TRUE(dialogs().questions().empty());
  EXPECT_EQ(dialogs().messages(),
            std::vector<std::string>{pages::firmaZajetaKomunikat("Numeracja faktur")});
  EXPECT_EQ(dialogs().messages()[0],
            "Dane firmy są w tej chwili edytowane na innym stanowisku, dlatego ustawienia strony "
            "„Numeracja faktur” nie zostały zapisane. Spróbuj zapisać je ponownie później.");
  EXPECT_FALSE(app().restartRequested());
  other->unlockRecord();
  // Still 45 blanks, the padded form of the empty pattern that company() stored.
  EXPECT_EQ(firma("FORMAT_FA"), rt::Value(std::string(45, ' ')));
}

}  // namespace
