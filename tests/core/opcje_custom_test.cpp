/*
 * Tests the base of the options pages through a small page made for the purpose. The page builds
 * its fields from the top down while a running line is lowered, and the tests then call it both
 * directly and by method name, as a dialog would. Store takes a snapshot of the field values and
 * restore puts it back by position, so the order in which fields are created decides which value
 * goes where. The fields exist only after tworzPola has run.
 */
#include "host/core/opcje_custom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/widgets.h"
#include "tests/fixtures/host_fixture.h"

namespace {

// A small page of every field kind, built the way the options pages build
// theirs: a heading, labelled rows, a frame with fields inside.
class StronaProby : public core::OpcjeCustom {
 public:
  const rt::ClassObject& classObject() const override;

  // Lowers nY row by row and hands it back through the reference. From 500 the heading leaves 470,
  // the text field 440, the list 410, the checkbox 380 and the frame 230, where the button stands.
  rt::ObjectPtr tworzPola(double& nY) override {
    nY = header(nY, "Księgowanie");
    core::Napis::make(this, {10, nY}, "Numeracja faktur");
    oTekst = core::PoleTekstowe::make(this, {150, nY}, {200, 20}, 45);
    oTekst->create();
    // The text field, the list and the checkbox raise the same counter, so a single number shows
    // whether restore ran a callback of theirs.
    oTekst->onChange([this] { ++callbacks; });
    nY -= 30;
    oLista = core::PoleZwijane::make(this, {110, nY - 180}, {460, 200});
    oLista->create(1324);
    oLista->addItem("wspólna dla całego roku");
    oLista->addItem("odrębna dla każdego z miesięcy");
    oLista->ustawDana(1);
    oLista->onItemSelected([this] { ++callbacks; });
    nY -= 30;
    oZaznaczenie = core::PoleZaznaczenia::make(this, {10, nY}, "Sprzedaż w cenach brutto");
    oZaznaczenie->create(937);
    oZaznaczenie->onSelected([this] { ++callbacks; });
    nY -= 30;
    auto ramka = core::Ramka::make(this, {10, nY - 120}, {560, 140});
    // These two fields belong to the frame and not to the page itself, so storing the page has to
    // go down into its children.
    oOpis = core::PoleOpisu::make(ramka.get(), {100, 60}, {340, 40}, {}, true, true);
    oLiczba = core::PoleLiczby::make(ramka.get(), {100, 10}, {25, 20});
    oLiczba->Ustaw(3, 0, false, 0);
    nY -= 150;
    core::ProstyPrzycisk::make(this, {10, nY}, {130, 20}, "Pojedynczy plik");
    return self();
  }
  // The base class has its own answer; this one depends on the text field, so a test can tell
  // which of the two was called.
  bool poprawnie() override { return !oTekst->text().empty(); }
  // Saving just copies the text into a member, where the test can see that the override ran.
  void zapisz() override { zapisano = oTekst->text(); }

  std::shared_ptr<core::PoleTekstowe> oTekst;
  std::shared_ptr<core::PoleZwijane> oLista;
  std::shared_ptr<core::PoleZaznaczenia> oZaznaczenie;
  std::shared_ptr<core::PoleOpisu> oOpis;
  std::shared_ptr<core::PoleLiczby> oLiczba;
  int callbacks = 0;
  std::string zapisano;
};

// The static slot keeps the class after the first call, so later calls return the same one. Its
// count and scope replace the base's answers, 0 and "UNKNOWN".
rt::ClassObject* STRONAPROBY() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = OPCJECUSTOM();
    return rt::ClassBuilder<StronaProby>("StronaProby", base)
        .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(7); })
        .classMethod("scope", [](rt::ClassObject&, rt::Args&) { return rt::Value("FIRMA"); })
        .finish();
  });
}

const rt::ClassObject& StronaProby::classObject() const {
  return *STRONAPROBY();
}

class OpcjeCustomTest : public testing_host::HostFixture {};

TEST_F(OpcjeCustomTest, HeaderDrawsAHeadingAtTheLineAndLowersIt) {
  auto page = std::dynamic_pointer_cast<core::OpcjeCustom>(OPCJECUSTOM()->newObject());
  ASSERT_TRUE(page);
  rt::Args args{400, "Ustawienia konta i serwera"};
  // The returned line is 400 - 30 = 370, while the heading itself stands at 400, the line before
  // it was lowered.
  EXPECT_EQ(page->send("header", args), rt::Value(370));
  ASSERT_EQ(page->children().size(), 1u);
  auto heading = std::dynamic_pointer_cast<core::Napis>(page->children()[0]);
  ASSERT_TRUE(heading);
  EXPECT_TRUE(heading->heading());
  EXPECT_EQ(heading->caption(), "Ustawienia konta i serwera");
  EXPECT_EQ(heading->currentPos(), (core::Point{10, 400}));
  EXPECT_EQ(page->header(370, "Nadawca"), 340);
}

TEST_F(OpcjeCustomTest, DialogDrivesAPageByNameWithTheRunningLineByReference) {
  rt::ClassObject& cls = *STRONAPROBY();
  EXPECT_EQ(cls.sendClass("COUNT"), rt::Value(7));
  EXPECT_EQ(cls.sendClass("scope"), rt::Value("FIRMA"));
  EXPECT_EQ(OPCJECUSTOM()->sendClass("count"), rt::Value(0));
  EXPECT_EQ(OPCJECUSTOM()->sendClass("scope"), rt::Value("UNKNOWN"));
  EXPECT_TRUE(cls.sendClass("initClass").isNothing());

  rt::ObjectPtr page = cls.newObject();
  // The line is passed in an argument list whose first element the call overwrites, so the new
  // value is read from line[0].
  rt::Args line{500};
  EXPECT_EQ(page->send("tworzPola", line), rt::Value(page));
  // Four steps of 30 and one of 150 take 270 off, which leaves 230.
  EXPECT_EQ(line[0], rt::Value(500 - 30 - 30 - 30 - 30 - 150)) << "nY comes back lowered";
  rt::Args none;
  auto typed = std::dynamic_pointer_cast<StronaProby>(page);
  EXPECT_EQ(page->send("POPRAWNIE", none), rt::Value(false)) << "the page's override answers";
  typed->oTekst->ustawDana("RR/nnnnn");
  EXPECT_EQ(page->send("poprawnie", none), rt::Value(true));
  page->send("zapisz", none);
  EXPECT_EQ(typed->zapisano, "RR/nnnnn");
  EXPECT_TRUE(page->send("wczytaj", none).isNothing());
  // The seven are the heading, the label, the text field, the list, the checkbox, the frame and
  // the button. The two fields inside the frame are not counted.
  EXPECT_EQ(page->call("childList").asArray()->size(), 7u);
}

TEST_F(OpcjeCustomTest, StoreAndRestoreRollBackEveryFieldWithoutCallbacks) {
  auto page = std::dynamic_pointer_cast<StronaProby>(STRONAPROBY()->newObject());
  double nY = 500;
  page->tworzPola(nY);
  page->oTekst->ustawDana("nnnnn/RRRR/CCCCCCCCC");
  page->oZaznaczenie->ustawDana(true);
  page->oOpis->setData("Nota\r\nodsetkowa");
  page->oLiczba->ustawDana(587);
  rt::Args none;
  rt::Value snap = page->send("store", none);

  // These calls act as the user would, and change all five fields after the snapshot.
  page->oTekst->userSetText("RR/MM/nnnnn");
  page->oLista->userPick(2);
  page->oZaznaczenie->userTick();
  page->oOpis->userType(" zmieniona");
  page->oLiczba->userSetText("465");
  // Counted after the user's edits, so any difference later comes from restore alone.
  int before = page->callbacks;

  rt::Args back{snap};
  page->send("restore", back);
  EXPECT_EQ(page->callbacks, before) << "restore runs no callback";
  EXPECT_EQ(page->oTekst->pobierzDana(), rt::Value("nnnnn/RRRR/CCCCCCCCC"));
  EXPECT_EQ(page->oLista->pobierzDana(), rt::Value(1));
  EXPECT_EQ(page->oZaznaczenie->pobierzDana(), rt::Value(true));
  EXPECT_EQ(page->oOpis->pobierzDana(), rt::Value("Nota\r\nodsetkowa"));
  EXPECT_EQ(page->oLiczba->pobierzDana(), rt::Value(587)) << "fields inside a frame too";

  // A damaged snapshot restores what matches and leaves the rest.
  page->oTekst->ustawDana("x");
  page->oZaznaczenie->ustawDana(false);
  // Positions follow the page's children: heading and label hold nothing, then come 42 for the
  // text field, a text for the list and true for the checkbox. The array ends before the frame and
  // the button.
  auto damaged = rt::makeArray({rt::Value(), rt::Value(), 42, "not a number", rt::Value(true)});
  page->restore(rt::Value(damaged));
  EXPECT_EQ(page->oTekst->pobierzDana(), rt::Value("42")) << "a number is shown as its text";
  EXPECT_EQ(page->oLista->pobierzDana(), rt::Value(1)) << "a text is no item number";
  EXPECT_EQ(page->oZaznaczenie->pobierzDana(), rt::Value(true));
  // Neither a value that is no array nor an empty array may change a field.
  page->restore("not an array");
  page->restore(rt::Value(rt::makeArray()));
  EXPECT_EQ(page->oTekst->pobierzDana(), rt::Value("42"));
}

}  // namespace
