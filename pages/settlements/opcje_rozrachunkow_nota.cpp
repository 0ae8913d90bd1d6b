/*
 * Edits the texts of the interest note in two groups that are stored differently. Title, header
 * and footer are moved by hand between their fields and the template store, while the e-mail
 * subject and body go through the bindings in pola to host public variables. oNota is a second
 * pointer to one of the e-mail fields: leaving a field moves it, and the macro buttons read it
 * when pressed.
 */
#include "pages/settlements/opcje_rozrachunkow_nota.h"

#include "host/foundation/szablony.h"

namespace pages {

const PageInfo OpcjeRozrachunkowNota::kInfo = {"OpcjeRozrachunkowNota", "Nota odsetkowa", 16,
                                               nullptr, OPCJEROZRACHUNKOW};

const std::vector<Pole>& OpcjeRozrachunkowNota::pola() {
  using P = OpcjeRozrachunkowNota;
  // The first three and oNota have no storage bound here: the template store holds the former, and
  // the latter is just a pointer.
  static const std::vector<Pole> p = {
      widoczne(pole("oNotaTytul", &P::oNotaTytul)),
      widoczne(pole("oNotaNaglowek", &P::oNotaNaglowek)),
      widoczne(pole("oNotaStopka", &P::oNotaStopka)),
      widoczne(
          pole("oNotaTemat", &P::oNotaTemat, publiczna("cNotaOdsetkowaMailTemat"), Kod::Tekst)),
      widoczne(
          pole("oNotaTresc", &P::oNotaTresc, publiczna("cNotaOdsetkowaMailTresc"), Kod::Tekst)),
      widoczne(pole("oNota", &P::oNota)),
  };
  return p;
}

rt::ObjectPtr OpcjeRozrachunkowNota::tworzPola(double& nY) {
  // The help topics are 1276 for the title, 1277 for the header and 1278 for the footer.
  const PolaTytulu t = ramkaTytulu(nY, 1276, "RNNaglowek", "RNStopka");
  oNotaTytul = t.tytul;
  oNotaNaglowek = t.naglowek;
  oNotaStopka = t.stopka;
  nY -= 150;
  // With nY = 500 on entry the title frame reaches down to 380; this frame starts at 100 and, 280
  // high, ends at 380 too. The page returns 90.
  nY -= 250;

  auto frame = core::RamkaGrupujaca::make(this, {10, nY}, {560, 280});
  core::Napis::make(frame.get(), {10, 240}, "Temat e-maila");
  oNotaTemat = core::PoleOpisu::make(frame.get(), {100, 240}, {450, 20}, false, false, false);
  oNotaTemat->create();
  oNotaTemat->onLeave([this] { oNota = oNotaTemat; });
  core::Napis::make(frame.get(), {10, 210}, "Treść e-maila");
  oNotaTresc = core::PoleOpisu::make(frame.get(), {100, 100}, {450, 130}, false, true, true);
  oNotaTresc->create();
  oNotaTresc->onLeave([this] { oNota = oNotaTresc; });
  // Set before the user has left a field, so that a macro button works from the start.
  oNota = oNotaTemat;
  core::Napis::make(frame.get(), {10, 90}, "Makra");
  przyciskiMakr(*frame, makra(), {70, 45, 20}, [this] { return oNota; });
  nY -= 10;
  return self();
}

void OpcjeRozrachunkowNota::wczytaj() {
  foundation::Szablony store;
  store.load();
  oNotaTytul->ustawDana(store.RNTytul);
  oNotaNaglowek->ustawDana(store.RNNaglowek);
  oNotaStopka->ustawDana(store.RNStopka);
  wczytajPola(*this, pola());
}

void OpcjeRozrachunkowNota::zapisz() {
  // Loaded first, so that the signature and the payment demand texts keep
  // their stored values.
  foundation::Szablony store;
  store.load();
  store.RNTytul = oNotaTytul->text();
  store.RNNaglowek = oNotaNaglowek->text();
  store.RNStopka = oNotaStopka->text();
  zapiszSzablony(store, kInfo.title,
                 {{"RNTytul", oNotaTytul.get()},
                  {"RNNaglowek", oNotaNaglowek.get()},
                  {"RNStopka", oNotaStopka.get()}});
  // The e-mail texts are saved separately, after the template store.
  zapiszPola(*this, pola(), kInfo.title);
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEROZRACHUNKOWNOTA() {
  using pages::OpcjeRozrachunkowNota;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeRozrachunkowNota>(slot, OpcjeRozrachunkowNota::kInfo);
}
