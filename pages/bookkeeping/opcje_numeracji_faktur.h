// The invoice numbering page of the options dialog: the pattern invoice
// numbers are built from and whether numbering runs through the whole year
// or starts again every month, with a legend of the placeholders, four preset
// buttons and a live example of six numbers (built by NumerFaktury).
//
// Stored in the company record FIRMA: FORMAT_FA, the pattern in its
// 45-character stored form (empty: NumerFaktury's default pattern), and
// TYP_NUMER, 0 for one sequence a year and 1 for one a month.
//
// Saving asks first, when the setting changes and this year already has
// documents (ObrotyD), whether to go on; a changed pattern needs a restart of
// the program, which is asked for and then requested from oApp. A company
// record locked by another workstation is not written, and the user is told.
#pragma once

#include <memory>
#include <string>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJENUMERACJIFAKTUR();

namespace pages {

class OpcjeNumeracjiFaktur : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJENUMERACJIFAKTUR)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // The legend shown beside the example.
  static const std::string& legenda();

  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  bool poprawnie() override;
  void zapisz() override;

  rt::ObjectPtr zmianaNumercjiFaktur();
  // Sets the pattern field to a preset, unless the field is disabled.
  rt::ObjectPtr ustawNumeracjeFaktur(const std::string& pattern);

  // The pattern in its stored form: trimmed, the two presets with a number
  // padded with zeros right-aligned within the first 24 characters, padded
  // with blanks to 45 characters.
  std::string formatFaktury() const;
  // True when formatFaktury and FORMAT_FA of the selected work area, both
  // trimmed, differ. Meaningful only while FIRMA is selected.
  bool zmienionoFormatFaktury() const;

  std::shared_ptr<core::PoleTekstowe> oNumeracjaFaktur;
  std::shared_ptr<core::PoleZwijane> oPreferowanaNumeracja;
  std::shared_ptr<core::PoleOpisu> oPrzyklad;
};

}  // namespace pages
