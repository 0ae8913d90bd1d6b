/*
 * Builds the footer editor and macro list, and moves the footer text between widget and host
 * variable. Loading and saving both walk the table from pola(), where the macro list has no
 * storage place.
 */
#include "pages/mail/opcje_rachunkow.h"

#include "pages/mail/lista_makr.h"

namespace pages {

const PageInfo OpcjeRachunkow::kInfo = {"OpcjeRachunkow", "Stopka rachunku", 15, "USTAW"};

const std::vector<Pole>& OpcjeRachunkow::pola() {
  using P = OpcjeRachunkow;
  static const std::vector<Pole> p = {
      pole("oTresc", &P::oTresc, publiczna("cRachunekStopka"), Kod::Tekst),
      pole("oPoleMakrRachunku", &P::oPoleMakrRachunku),
  };
  return p;
}

rt::ObjectPtr OpcjeRachunkow::tworzPola(double& nY) {
  core::Napis::make(this, {10, nY}, "Stopka");
  // Y grows upwards: the field reaches from nY - 110 to nY + 20, so its top lines up with the
  // caption row.
  oTresc = core::PoleOpisu::make(this, {100, nY - 110}, {470, 130}, false, true, true);
  oTresc->create();
  oTresc->onLeave([this] { ustawCelMakr(*oPoleMakrRachunku, oTresc); });
  core::Napis::make(this, {10, nY - 130}, "Makra");
  oPoleMakrRachunku = listaMakr(*this, "PoleMakrRachunku", {10, nY - 310}, {560, 180});
  // Gives the macro list a target before the footer has been left once.
  ustawCelMakr(*oPoleMakrRachunku, oTresc);
  return self();
}

void OpcjeRachunkow::wczytaj() {
  wczytajPola(*this, pola());
}

void OpcjeRachunkow::zapisz() {
  zapiszPola(*this, pola(), kInfo.title);
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJERACHUNKOW() {
  using pages::OpcjeRachunkow;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeRachunkow>(slot, OpcjeRachunkow::kInfo);
}
