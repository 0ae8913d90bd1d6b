/*
 * Builds subject and body editors that share one macro list, and moves both texts between widgets
 * and host variables through the table from pola(). Each editor names itself as the macro target
 * when it is left, so the list has one target at a time.
 */
#include "pages/mail/opcje_wysylania_faktury_mailem.h"

#include "pages/mail/lista_makr.h"

namespace pages {

const PageInfo OpcjeWysylaniaFakturyMailem::kInfo = {"OpcjeWysylaniaFakturyMailem",
                                                     "Faktura w e-mailu", 16, "USTAW"};

const std::vector<Pole>& OpcjeWysylaniaFakturyMailem::pola() {
  using P = OpcjeWysylaniaFakturyMailem;
  static const std::vector<Pole> p = {
      pole("oTemat", &P::oTemat, publiczna("cFakturaMailTemat"), Kod::Tekst),
      pole("oTresc", &P::oTresc, publiczna("cFakturaMailTresc"), Kod::Tekst),
      pole("oPoleMakrFaktury", &P::oPoleMakrFaktury),
  };
  return p;
}

rt::ObjectPtr OpcjeWysylaniaFakturyMailem::tworzPola(double& nY) {
  core::Napis::make(this, {10, nY}, "Temat e-maila");
  oTemat = core::PoleOpisu::make(this, {100, nY}, {470, 20}, false, false, false);
  oTemat->create();
  // The handler looks up oPoleMakrFaktury when it runs, not here, so it can be attached before the
  // list is created further down.
  oTemat->onLeave([this] { ustawCelMakr(*oPoleMakrFaktury, oTemat); });
  core::Napis::make(this, {10, nY - 30}, "Treść e-maila");
  oTresc = core::PoleOpisu::make(this, {100, nY - 140}, {470, 130}, false, true, true);
  oTresc->create();
  oTresc->onLeave([this] { ustawCelMakr(*oPoleMakrFaktury, oTresc); });
  core::Napis::make(this, {10, nY - 150}, "Makra");
  // The list's top edge is nY - 340 + 180 = nY - 160, just under the line where its caption
  // starts.
  oPoleMakrFaktury = listaMakr(*this, "PoleMakrFaktury", {10, nY - 340}, {560, 180});
  ustawCelMakr(*oPoleMakrFaktury, oTemat);
  return self();
}

void OpcjeWysylaniaFakturyMailem::wczytaj() {
  wczytajPola(*this, pola());
}

void OpcjeWysylaniaFakturyMailem::zapisz() {
  zapiszPola(*this, pola(), kInfo.title);
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEWYSYLANIAFAKTURYMAILEM() {
  using pages::OpcjeWysylaniaFakturyMailem;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeWysylaniaFakturyMailem>(slot, OpcjeWysylaniaFakturyMailem::kInfo);
}
