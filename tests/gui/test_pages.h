// Small options pages of the GUI tests, built the way the library's pages
// are (on OpcjeCustom, with the running line), to drive the Qt dialog:
//
// StronaTestowa (count 5, "USTAW"): a heading, the check box oWlacz whose
//   `selected` callback enables or disables the text field oStopka, the
//   labelled text field oStopka (max 40; its bZmiana counts nZmian), the
//   masked field oHaslo and the drop-down list oRodzaj. wczytaj fills the
//   field from cRachunekStopka and runs the check box handler; poprawnie
//   refuses the text "zła" with the focus on the field; zapisz writes the
//   trimmed text to cRachunekStopka and, when oWlacz is ticked, asks oApp
//   for a restart.
// StronaFirmy (count 5, "FIRMA"): the label "Numer konta bankowego" and the
//   button oBlad whose activate raises a run-time error; the number field
//   oKwota (5 digits, 2 decimals); the multi-line field oOpis and the button
//   oWstaw that inserts "[NR]" into it at the insertion point.
// StronaPusta (count 0): never shown.
#pragma once

#include <memory>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"

rt::ClassObject* STRONATESTOWA();
rt::ClassObject* STRONAFIRMY();
rt::ClassObject* STRONAPUSTA();

namespace testing_gui {

class StronaTestowa : public core::OpcjeCustom {
 public:
  const rt::ClassObject& classObject() const override { return *STRONATESTOWA(); }

  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  bool poprawnie() override;
  void zapisz() override;
  void zmianaWlaczenia();

  std::shared_ptr<core::PoleZaznaczenia> oWlacz;
  std::shared_ptr<core::Napis> oEtykieta;
  std::shared_ptr<core::PoleTekstowe> oStopka;
  std::shared_ptr<core::PoleTekstowe> oHaslo;
  std::shared_ptr<core::PoleZwijane> oRodzaj;
  int nZmian = 0;
  int nWlaczen = 0;
};

class StronaFirmy : public core::OpcjeCustom {
 public:
  const rt::ClassObject& classObject() const override { return *STRONAFIRMY(); }
  rt::ObjectPtr tworzPola(double& nY) override;

  std::shared_ptr<core::ProstyPrzycisk> oBlad;
  std::shared_ptr<core::PoleLiczby> oKwota;
  std::shared_ptr<core::PoleOpisu> oOpis;
  std::shared_ptr<core::ProstyPrzycisk> oWstaw;
};

}  // namespace testing_gui
