// The sales page of the options dialog: whether the company sells at gross
// prices (VAT included) or at net prices, stored in SP_BRUTTO of the company
// record FIRMA.
//
// Saving a changed setting asks whether to convert the sales prices of every
// item of TOWAR to the other basis by its VAT rate (korekta_cen.h). The
// conversion is all or nothing: when it fails the user is told why, no price
// changes and the setting is not stored. Answering no stores the setting and
// changes no price. An unchanged setting asks nothing and writes nothing. A
// company record locked by another workstation is not written, and the user
// is told.
//
// Loading also looks for a correction that a dead process left half done and
// offers to put its prices back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJESPRZEDAZY();

namespace pages {

class OpcjeSprzedazy : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJESPRZEDAZY)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // The question asked before the prices are converted (a CR between its
  // two sentences).
  static const std::string& pytanieOKorekte();

  // The check box at {10, nY}; nY is left as it is.
  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;

  std::shared_ptr<core::PoleZaznaczenia> oSprzedazWCenachBrutto;
};

}  // namespace pages
