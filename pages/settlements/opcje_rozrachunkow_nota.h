// The interest note page of the options dialog: the note's title, header and
// footer (the settlement template store, saved as typed, with "Przykład"
// templates for the header and the footer) and the subject and body of the
// e-mail a note is sent with (host public variables cNotaOdsetkowaMailTemat
// and cNotaOdsetkowaMailTresc, saved without blanks at either end). Nine
// macro buttons insert placeholders into the e-mail field left last, the
// subject to begin with; the title, header and footer are never their
// target.
#pragma once

#include <memory>
#include <vector>

#include "pages/settlements/opcje_rozrachunkow.h"

extern "C" rt::ClassObject* OPCJEROZRACHUNKOWNOTA();

namespace pages {

class OpcjeRozrachunkowNota : public OpcjeRozrachunkow {
 public:
  RT_CLASS(OPCJEROZRACHUNKOWNOTA)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // The title frame and the e-mail frame; lowers nY by 410.
  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;

  std::shared_ptr<core::PoleTekstowe> oNotaTytul;
  std::shared_ptr<core::PoleOpisu> oNotaNaglowek;
  std::shared_ptr<core::PoleOpisu> oNotaStopka;
  std::shared_ptr<core::PoleOpisu> oNotaTemat;
  std::shared_ptr<core::PoleOpisu> oNotaTresc;
  std::shared_ptr<core::PoleOpisu> oNota;  // where the macro buttons insert
};

}  // namespace pages
