/*
 * Lets the user switch the table engine while the diagnostics mode is on. The list made by
 * tworzPola is the state the other methods share: dziala tests both it and the mode, and loading,
 * checking and saving do nothing unless both are there. Saving doesn't use the plain field binding
 * but compares the choice with the stored text, asks about the restart, writes the option and then
 * requests the restart, in that order.
 */
#include "pages/settlements/opcje_compound_dbe.h"

#include "host/common/dialogs.h"
#include "host/common/work_areas.h"
#include "host/core/diagnostyka.h"
#include "pages/framework/layout.h"
#include "pages/framework/restart.h"

namespace pages {

namespace {

namespace layout = pages::layout;

const char* const kFoxcdx = "FOXCDX";
const char* const kBrakBibliotek =
    "Wykorzystanie silnika FOXCDX wymaga zainstalowania bibliotek systemu w wersji 1.9.355. "
    "Wybór instalacji bibliotek możesz wykonać podczas instalacji uaktualnienia.";
const char* const kPowodRestartu =
    "Zmiana silnika bazy danych wymaga ponownego uruchomienia programu.";

}  // namespace

const PageInfo OpcjeCompoundDBE::kInfo = {"OpcjeCompoundDBE", "Silnik bazy danych",    1, "CORE",
                                          OPCJECUSTOM,        &OpcjeCompoundDBE::Count};

const std::vector<Pole>& OpcjeCompoundDBE::pola() {
  using P = OpcjeCompoundDBE;
  // zapisz takes this entry as pola()[0], so the compoundDBE binding has to stay first.
  static const std::vector<Pole> p = {
      pole("oCompoundDBE", &P::oCompoundDBE, opcja("compoundDBE"), Kod::TekstPozycji),
  };
  return p;
}

double OpcjeCompoundDBE::Count() {
  return core::Diagnostyka::wlaczona() ? 1 : 0;
}

bool OpcjeCompoundDBE::dziala() const {
  // The list exists only when the page was built in the diagnostics mode; a
  // mode switched on later finds no list and the page stays inert.
  return core::Diagnostyka::wlaczona() && oCompoundDBE;
}

rt::ObjectPtr OpcjeCompoundDBE::tworzPola(double& nY) {
  // Leaves nY where it was and oCompoundDBE null; the null list is what keeps dziala false if the
  // mode is switched on later.
  if (!core::Diagnostyka::wlaczona()) return self();
  core::Napis::make(this, {layout::kLabelX, nY}, "Silnik bazy danych");
  oCompoundDBE =
      core::PoleZwijane::make(this, {150, layout::dropDownY(nY)}, {200, layout::kDropDownHeight});
  oCompoundDBE->create();
  oCompoundDBE->addItem("DBFNTX");
  oCompoundDBE->addItem(kFoxcdx);
  oCompoundDBE->ustawDana(1);
  layout::nextRow(nY);
  return self();
}

void OpcjeCompoundDBE::wczytaj() {
  if (dziala()) wczytajPola(*this, pola());
}

bool OpcjeCompoundDBE::poprawnie() {
  if (!dziala()) return true;
  // The libraries are looked for only when FOXCDX is chosen; DBFNTX passes without that test.
  if (oCompoundDBE->pobierzZawartosc() == kFoxcdx && !common::CzyBibliotekiSystemu19355()) {
    common::Niepowodzenie(kBrakBibliotek);
    return false;
  }
  return true;
}

void OpcjeCompoundDBE::zapisz() {
  if (!dziala()) return;
  const Pole& silnik = pola()[0];
  const rt::Value stored = silnik.where->read();
  const std::string chosen = oCompoundDBE->pobierzZawartosc();
  // The same engine ends here without a question. A stored value that is not text can't match and
  // goes on as a change.
  if (stored.isText() && stored.asText() == chosen) return;
  // A refusal leaves the stored engine untouched.
  if (!askToContinue(kPowodRestartu, Break::BlankLine)) return;
  silnik.where->write(chosen);
  requestRestart();
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJECOMPOUNDDBE() {
  using pages::OpcjeCompoundDBE;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeCompoundDBE>(slot, OpcjeCompoundDBE::kInfo);
}
