/*
 * Builds the controls of two options pages, gives them their load, check and save steps, and
 * registers three page classes with the runtime. Each tworzPola lays rows from the top down,
 * lowering nY by reference so that the caller learns where the free space starts. It must run
 * before wczytaj, poprawnie or zapisz, which dereference the fields it creates. The class
 * functions at the end build their class once and then return it from a static slot.
 */
#include "tests/gui/test_pages.h"

#include "host/common/text.h"
#include "host/runtime/host.h"

namespace testing_gui {

rt::ObjectPtr StronaTestowa::tworzPola(double& nY) {
  nY = header(nY, "Strona testowa");
  oWlacz = core::PoleZaznaczenia::make(this, {10, nY}, "Włącz stopkę rachunku");
  oWlacz->create();
  // The handler reaches oStopka, which is still null here, so the box must not be selected before
  // that field is made below.
  oWlacz->onSelected([this] {
    ++nWlaczen;
    zmianaWlaczenia();
  });
  nY -= 30;
  oEtykieta = core::Napis::make(this, {10, nY}, "Stopka");
  oStopka = core::PoleTekstowe::make(this, {150, nY}, {300, 20}, 40);
  oStopka->create();
  oStopka->onChange([this] { ++nZmian; });
  nY -= 30;
  core::Napis::make(this, {10, nY}, "Hasło");
  oHaslo = core::PoleTekstowe::make(this, {150, nY}, {200, 20}, 20);
  oHaslo->create();
  oHaslo->setUnReadable(true);
  nY -= 30;
  core::Napis::make(this, {10, nY}, "Rodzaj");
  // Positions are bottom left corners: 200 high from nY - 180, the list has its top at nY + 20,
  // level with the 20 high fields placed at nY.
  oRodzaj = core::PoleZwijane::make(this, {150, nY - 180}, {200, 200});
  oRodzaj->create();
  oRodzaj->addItem("pierwszy");
  oRodzaj->addItem("drugi");
  nY -= 30;
  return self();
}

void StronaTestowa::wczytaj() {
  const rt::Value stopka = rt::host().get("cRachunekStopka");
  oStopka->ustawDana(stopka.isText() ? stopka : rt::Value(""));
  oWlacz->ustawDana(true);
  oHaslo->ustawDana("tajne123");
  oRodzaj->ustawDana(1);
  // Called directly, so oStopka matches the box without this call adding to nWlaczen.
  zmianaWlaczenia();
}

// The text is compared untrimmed, so "zła " with a trailing space passes.
bool StronaTestowa::poprawnie() {
  if (oStopka->text() == "zła") {
    oStopka->setFocus();
    return false;
  }
  return true;
}

// The footer is stored whether or not the box is ticked, and before the restart is sent. With the
// box ticked, oApp must hold an object.
void StronaTestowa::zapisz() {
  rt::host().set("cRachunekStopka", common::TrimEx(oStopka->pobierzDana()));
  if (oWlacz->checked()) {
    rt::Value app = rt::host().get("oApp");
    rt::Args none;
    app.asObject()->send("restart", none);
  }
}

void StronaTestowa::zmianaWlaczenia() {
  oStopka->setEnabled(oWlacz->checked());
}

rt::ObjectPtr StronaFirmy::tworzPola(double& nY) {
  core::Napis::make(this, {10, nY}, "Numer konta bankowego");
  oBlad = core::ProstyPrzycisk::make(this, {200, nY - 5}, {120, 25}, "Sprawdź");
  oBlad->onActivate([] { rt::raise("Nie można odczytać numeru konta."); });
  nY -= 30;
  core::Napis::make(this, {10, nY}, "Kwota");
  oKwota = core::PoleLiczby::make(this, {150, nY}, {100, 20});
  oKwota->create();
  oKwota->Ustaw(5, 2, false);
  nY -= 30;
  oOpis = core::PoleOpisu::make(this, {10, nY - 50}, {400, 70}, false, true, true);
  oOpis->create();
  oWstaw = core::ProstyPrzycisk::make(this, {420, nY - 5}, {120, 25}, "Wstaw makro");
  oWstaw->onActivate([this] { oOpis->WstawDana("[NR]"); });
  nY -= 80;
  return self();
}

}  // namespace testing_gui

rt::ClassObject* STRONATESTOWA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<testing_gui::StronaTestowa>("StronaTestowa", OPCJECUSTOM())
        .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(5); })
        .classMethod("scope", [](rt::ClassObject&, rt::Args&) { return rt::Value("USTAW"); })
        .finish();
  });
}

rt::ClassObject* STRONAFIRMY() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<testing_gui::StronaFirmy>("StronaFirmy", OPCJECUSTOM())
        .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(5); })
        .classMethod("scope", [](rt::ClassObject&, rt::Args&) { return rt::Value("FIRMA"); })
        .finish();
  });
}

// Registers OpcjeCustom itself under a new name, with no class methods added.
rt::ClassObject* STRONAPUSTA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<core::OpcjeCustom>("StronaPusta", OPCJECUSTOM()).finish();
  });
}
