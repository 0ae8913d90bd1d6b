/*
 * Edits the texts of the payment demand, with the same split as the note: the template store for
 * title, header and footer, the bindings in pola for the e-mail subject and body. Both parts are
 * loaded and saved one after the other, the store first. oWezwanie points at the field that takes
 * the macros; both groups of macro buttons read it through one function at the moment of the
 * press, so they share a target.
 */
#include "pages/settlements/opcje_rozrachunkow_wezwanie.h"

#include "host/foundation/szablony.h"

namespace pages {

const PageInfo OpcjeRozrachunkowWezwanie::kInfo = {
    "OpcjeRozrachunkowWezwanie", "Wezwanie do zapłaty", 16, nullptr, OPCJEROZRACHUNKOW};

const std::vector<Pole>& OpcjeRozrachunkowWezwanie::pola() {
  using P = OpcjeRozrachunkowWezwanie;
  // Only the subject and body carry a storage place. The title, header and footer are copied by
  // wczytaj and zapisz, and oWezwanie is an alias that holds no text of its own.
  static const std::vector<Pole> p = {
      widoczne(pole("oWezwanieTytul", &P::oWezwanieTytul)),
      widoczne(pole("oWezwanieNaglowek", &P::oWezwanieNaglowek)),
      widoczne(pole("oWezwanieStopka", &P::oWezwanieStopka)),
      widoczne(pole("oWezwanieTemat", &P::oWezwanieTemat, publiczna("cWezwanieDoZaplatyMailTemat"),
                    Kod::Tekst)),
      widoczne(pole("oWezwanieTresc", &P::oWezwanieTresc, publiczna("cWezwanieDoZaplatyMailTresc"),
                    Kod::Tekst)),
      widoczne(pole("oWezwanie", &P::oWezwanie)),
  };
  return p;
}

rt::ObjectPtr OpcjeRozrachunkowWezwanie::tworzPola(double& nY) {
  // The help topics are 1273 for the title, 1274 for the header and 1275 for the footer.
  const PolaTytulu t = ramkaTytulu(nY, 1273, "RWNaglowek", "RWStopka");
  oWezwanieTytul = t.tytul;
  oWezwanieNaglowek = t.naglowek;
  oWezwanieStopka = t.stopka;
  nY -= 150;
  // With nY = 500 on entry the title frame reaches down to 380; this frame starts at 60 and, 310
  // high, ends at 370, which leaves a gap of 10. The page returns 50.
  nY -= 290;

  auto frame = core::Ramka::make(this, {10, nY}, {560, 310});
  core::Napis::make(frame.get(), {10, 280}, "Temat e-maila");
  oWezwanieTemat = core::PoleOpisu::make(frame.get(), {100, 280}, {450, 20}, false, false, false);
  oWezwanieTemat->create();
  // Pressing a button can take the focus out of the field, so the field left is remembered here
  // for the macro buttons.
  oWezwanieTemat->onLeave([this] { oWezwanie = oWezwanieTemat; });
  core::Napis::make(frame.get(), {10, 250}, "Treść e-maila");
  oWezwanieTresc = core::PoleOpisu::make(frame.get(), {100, 140}, {450, 130}, false, true, true);
  oWezwanieTresc->create();
  oWezwanieTresc->onLeave([this] { oWezwanie = oWezwanieTresc; });
  oWezwanie = oWezwanieNaglowek;
  core::Napis::make(frame.get(), {10, 130}, "Makra");
  auto cel = [this] { return oWezwanie; };
  przyciskiMakr(*frame, makra(), {110, 85, 60}, cel);
  core::Napis::make(frame.get(), {10, 35}, "Dotyczy tylko pierwszej/jedynej faktury:");
  // Four macros fill exactly the one row given; a fifth would need a second entry in the row list.
  przyciskiMakr(*frame, makraFaktury(), {10}, cel);
  nY -= 10;
  return self();
}

void OpcjeRozrachunkowWezwanie::wczytaj() {
  foundation::Szablony store;
  store.load();
  oWezwanieTytul->ustawDana(store.RWTytul);
  oWezwanieNaglowek->ustawDana(store.RWNaglowek);
  oWezwanieStopka->ustawDana(store.RWStopka);
  wczytajPola(*this, pola());
}

void OpcjeRozrachunkowWezwanie::zapisz() {
  // Loaded first, so that the signature and the interest note texts keep
  // their stored values.
  foundation::Szablony store;
  store.load();
  store.RWTytul = oWezwanieTytul->text();
  store.RWNaglowek = oWezwanieNaglowek->text();
  store.RWStopka = oWezwanieStopka->text();
  zapiszSzablony(store, kInfo.title,
                 {{"RWTytul", oWezwanieTytul.get()},
                  {"RWNaglowek", oWezwanieNaglowek.get()},
                  {"RWStopka", oWezwanieStopka.get()}});
  zapiszPola(*this, pola(), kInfo.title);
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEROZRACHUNKOWWEZWANIE() {
  using pages::OpcjeRozrachunkowWezwanie;
  static rt::ClassSlot slot;
  return pages::definePage<OpcjeRozrachunkowWezwanie>(slot, OpcjeRozrachunkowWezwanie::kInfo);
}
