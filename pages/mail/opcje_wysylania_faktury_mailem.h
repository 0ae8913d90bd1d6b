// The invoice e-mail page of the options dialog: the default subject and
// body of the e-mail the host sends an invoice with, kept in the host public
// variables cFakturaMailTemat and cFakturaMailTresc (stored in the settings
// file by the options object) and saved without blanks at either end.
// Below the fields the host's macro list PoleMakrFaktury puts the placeholder
// the user picks into the field left last (the subject to begin with).
#pragma once

#include <memory>
#include <vector>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJEWYSYLANIAFAKTURYMAILEM();

namespace pages {

class OpcjeWysylaniaFakturyMailem : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJEWYSYLANIAFAKTURYMAILEM)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // Places every widget below nY and leaves nY where it was.
  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;

  std::shared_ptr<core::PoleOpisu> oTemat;
  std::shared_ptr<core::PoleOpisu> oTresc;
  std::shared_ptr<core::Widget> oPoleMakrFaktury;
};

}  // namespace pages
