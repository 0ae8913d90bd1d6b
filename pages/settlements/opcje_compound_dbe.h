// The database engine page of the options dialog, shown only in the host's
// diagnostics mode (Diagnostyka():wlaczona): the table engine the host opens
// its company tables with, "DBFNTX" (dBASE tables, NTX indexes) or "FOXCDX"
// (FoxPro tables, CDX indexes).
//
// Outside the diagnostics mode the page answers count 0 (the dialog leaves
// it out), and creates, loads, validates and saves nothing. "FOXCDX" is
// refused when the system libraries it needs are missing
// (CzyBibliotekiSystemu19355). Stored in the options object's compoundDBE as
// the item's text; a change takes effect after a restart of the program,
// which the page asks about first and then requests from oApp. A stored
// value that is neither item shows "DBFNTX", and saving it counts as a
// change.
#pragma once

#include <memory>
#include <vector>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJECOMPOUNDDBE();

namespace pages {

class OpcjeCompoundDBE : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJECOMPOUNDDBE)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // Count: 1 in the diagnostics mode, else 0.
  static double Count();

  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  bool poprawnie() override;
  void zapisz() override;

  std::shared_ptr<core::PoleZwijane> oCompoundDBE;

 private:
  // The diagnostics mode, read afresh, and the list made in it.
  bool dziala() const;
};

}  // namespace pages
