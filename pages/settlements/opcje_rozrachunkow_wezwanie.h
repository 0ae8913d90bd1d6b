// The payment demand page of the options dialog, built like the interest
// note page: the demand's title, header and footer (the settlement template
// store, saved as typed, with "Przykład" templates for the header and the
// footer) and the subject and body of its e-mail (host public variables
// cWezwanieDoZaplatyMailTemat and cWezwanieDoZaplatyMailTresc, saved without
// blanks at either end). Besides the nine macros of the note it has four
// about the demand's first or only invoice. The macro buttons insert into
// the header until the user has left the subject or the body once, and from
// then on into whichever of the two was left last.
#pragma once

#include <memory>
#include <vector>

#include "pages/settlements/opcje_rozrachunkow.h"

extern "C" rt::ClassObject* OPCJEROZRACHUNKOWWEZWANIE();

namespace pages {

class OpcjeRozrachunkowWezwanie : public OpcjeRozrachunkow {
 public:
  RT_CLASS(OPCJEROZRACHUNKOWWEZWANIE)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // The title frame and the e-mail frame; lowers nY by 450.
  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;

  std::shared_ptr<core::PoleTekstowe> oWezwanieTytul;
  std::shared_ptr<core::PoleOpisu> oWezwanieNaglowek;
  std::shared_ptr<core::PoleOpisu> oWezwanieStopka;
  std::shared_ptr<core::PoleOpisu> oWezwanieTemat;
  std::shared_ptr<core::PoleOpisu> oWezwanieTresc;
  std::shared_ptr<core::PoleOpisu> oWezwanie;  // where the macro buttons insert
};

}  // namespace pages
